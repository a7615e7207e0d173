/*
 * Reduces a parsed run record to the figures a sweep needs: output lists become their lengths, and
 * user and system time are added into one CPU time. Reading from a file and from text share the
 * same conversion, and errors from the record reader pass through unchanged.
 */
#include "tools/sweep/run_figures.h"

#include "tools/results/record_reader.h"

namespace skarnel::sweep {

namespace {

VersusExact versus(const tools::RecordComparison& c) {
  return {c.falsePositives, c.falseNegatives, c.precision, c.recall};
}

SizeFigures sizeFigures(const tools::RecordSize& s) {
  // The values are matched to the members of SizeFigures by position. Neighbours share a type, so
  // a swapped pair would still compile.
  SizeFigures f{s.size,
                s.n0,
                s.entriesStored,
                static_cast<int64_t>(s.stream.size()),
                static_cast<int64_t>(s.reference.size()),
                s.figures.falsePositives,
                s.figures.falseNegatives,
                s.figures.precision,
                s.figures.recall,
                std::nullopt};
  // Without an exact list `exact` stays empty, which keeps "not computed" apart from zero errors.
  if (s.exact)
    f.exact = ExactFigures{s.exact->kthCount.value_or(0), static_cast<int64_t>(s.exact->itemsets.size()),
                           versus(s.exact->stream), versus(s.exact->reference)};
  return f;
}

RunFigures figures(const tools::RunRecordData& record) {
  RunFigures run;
  run.dataFile = record.dataFile;
  run.parameters = record.parameters;
  run.streamCpuSeconds = record.stream.user + record.stream.system;
  run.streamWallSeconds = record.stream.wall;
  run.peakMemoryBytes = record.peakMemoryBytes;
  for (const tools::RecordSize& s : record.sizes) run.sizes.push_back(sizeFigures(s));
  return run;
}

}  // namespace

RunFigures parseRunFigures(const std::string& text, const std::string& source) {
  return figures(tools::parseRunRecord(text, source));
}

RunFigures readRunFigures(const std::filesystem::path& path) { return figures(tools::readRunRecord(path.string())); }

}  // namespace skarnel::sweep
