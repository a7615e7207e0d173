#include "tools/sweep/plots.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/base/errors.h"
#include "tools/atomic_file.h"
#include "tools/import/config_sample.h"
#include "tools/sweep/process_runner.h"
#include "tools/sweep/sweep_csv.h"

namespace skarnel::sweep {

namespace {

// Shortest ratio between the largest and smallest x that gets a log axis.
constexpr double kLogAxisSpan = 100;

// Characters of tick labels that fit side by side under one precision or
// recall panel; longer word labels stand upright so they never run
// together.
constexpr size_t kPanelChars = 60;

// Bytes that stand for themselves in a gnuplot string: nothing that gnuplot
// could take for a command (backquote), a macro (@), a variable, a quote or
// an escape.
bool plainInGnuplot(unsigned char c) { return std::isalnum(c) != 0 || std::strchr(" ,.:;_+-=()/[]", c) != nullptr; }

// `bytes` as a gnuplot string that gnuplot reads as data and never runs: in
// double quotes, every byte but plainInGnuplot ones as an octal escape
// (\ooo), so the string holds exactly `bytes` (line ends included) and the
// script holds no backquote, dollar, at sign or quote of the text.
std::string quoted(const std::string& bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c != '\0' && plainInGnuplot(byte)) {
      out.push_back(c);
      continue;
    }
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
    out += octal;
  }
  return out + "\"";
}

std::string pathLiteral(const std::filesystem::path& path) { return quoted(path.string()); }

// A name or value from the user or the data as a title shows it: control
// bytes as \xNN, so that a line end in a value cannot break the title.
std::string shown(const std::string& text) { return escapedControls(text); }

// One line of a plot: its label and style, and its data rows ("x y1 y2 ...").
struct Series {
  std::string label;
  int color = 1;  // gnuplot line type of the colour
  int dash = 1;   // dash type and point type
  std::vector<std::string> rows;
};

bool isNumber(const std::string& text) {
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

bool numericAxis(const Parameter& p) { return std::all_of(p.values.begin(), p.values.end(), isNumber); }

std::string xText(const Parameter& first, const std::string& value) {
  if (numericAxis(first)) return value;
  const auto at = std::find(first.values.begin(), first.values.end(), value);
  return std::to_string(at - first.values.begin());
}

// The runs of `set` whose second parameter is its `v`-th value (all when
// there is no second parameter), ordered along the x axis.
std::vector<const SweptRun*> along(const std::vector<Parameter>& parameters, const PlotSet& set, size_t v) {
  std::vector<const SweptRun*> runs;
  for (const SweptRun* run : set.runs)
    if (parameters.size() < 2 || run->values[1] == parameters[1].values[v]) runs.push_back(run);
  const auto x = [&](const SweptRun* r) { return std::stod(xText(parameters[0], r->values[0])); };
  std::stable_sort(runs.begin(), runs.end(), [&](const SweptRun* a, const SweptRun* b) { return x(a) < x(b); });
  return runs;
}

size_t secondValues(const std::vector<Parameter>& parameters) {
  return parameters.size() < 2 ? 1 : parameters[1].values.size();
}

std::string secondLabel(const std::vector<Parameter>& parameters, size_t v) {
  return parameters.size() < 2 ? "" : ", " + parameters[1].name + " " + shown(parameters[1].values[v]);
}

int64_t largestSize(const PlotSet& set) {
  int64_t largest = 0;
  for (const SweptRun* run : set.runs)
    for (const SizeFigures& s : run->figures->sizes) largest = std::max(largest, s.size);
  return largest;
}

std::string ratioText(const std::optional<double>& value) { return value ? numberText(value) : "?"; }

std::string sizeRow(const std::string& x, const SizeFigures& s) {
  const std::optional<double> none;
  return x + " " + ratioText(s.precision) + " " + ratioText(s.recall) + " " + std::to_string(s.entriesStored) + " " +
         ratioText(s.exact ? s.exact->stream.precision : none) + " " +
         ratioText(s.exact ? s.exact->stream.recall : none);
}

// One series per size and value of the second parameter, when it has points.
std::vector<Series> sizeSeries(const std::vector<Parameter>& parameters, const PlotSet& set) {
  std::vector<Series> all;
  for (int64_t size = 1; size <= largestSize(set); ++size)
    for (size_t v = 0; v < secondValues(parameters); ++v) {
      Series series{"size " + std::to_string(size) + secondLabel(parameters, v),
                    static_cast<int>(size),
                    static_cast<int>(v) + 1,
                    {}};
      for (const SweptRun* run : along(parameters, set, v))
        for (const SizeFigures& s : run->figures->sizes)
          if (s.size == size) series.rows.push_back(sizeRow(xText(parameters[0], run->values[0]), s));
      if (!series.rows.empty()) all.push_back(std::move(series));
    }
  return all;
}

// One series per value of the second parameter, when it has points.
std::vector<Series> timeSeries(const std::vector<Parameter>& parameters, const PlotSet& set) {
  std::vector<Series> all;
  for (size_t v = 0; v < secondValues(parameters); ++v) {
    const std::string label = secondLabel(parameters, v);
    Series series{label.empty() ? "" : label.substr(2), static_cast<int>(v) + 1, static_cast<int>(v) + 1, {}};
    for (const SweptRun* run : along(parameters, set, v))
      series.rows.push_back(xText(parameters[0], run->values[0]) + " " + numberText(run->figures->streamCpuSeconds) +
                            " " + numberText(run->figures->streamWallSeconds));
    if (!series.rows.empty()) all.push_back(std::move(series));
  }
  return all;
}

bool isSwept(const std::vector<Parameter>& parameters, const std::string& name) {
  return std::any_of(parameters.begin(), parameters.end(), [&](const Parameter& p) { return p.name == name; });
}

// Tokens that the run reads and never uses: the titles leave them out.
bool isUnused(const std::string& name) { return name == "minSupport" || name == "decreaseRate"; }

}  // namespace

std::string dataSetName(const std::string& dataFile) {
  const std::filesystem::path file(dataFile);
  if (file.filename() != tools::kDataFileName) return shown(file.filename().string());
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(file), error);
  const std::string name = error ? "" : folder.parent_path().filename().string();
  return name.empty() ? std::string(tools::kDataFileName) : shown(name);
}

namespace {

// "mushroom.txt, fixed: N 10, expectedK 4, ..." with the set's note.
std::string subtitle(const std::vector<Parameter>& parameters, const PlotSet& set) {
  const RunFigures& run = *set.runs.front()->figures;
  std::string fixed;
  for (const RecordedParameter& p : run.parameters)
    if (p.isNumber && !isSwept(parameters, p.name) && !isUnused(p.name))
      fixed += (fixed.empty() ? "" : ", ") + p.name + " " + p.value;
  if (!set.note.empty()) fixed = set.note + (fixed.empty() ? "" : ", " + fixed);
  return dataSetName(run.dataFile) + (fixed.empty() ? "" : "; fixed: " + fixed);
}

std::string xAxis(const Parameter& first, const PlotSet& set) {
  std::string text = "set xlabel " + quoted(first.name) + "\n";
  if (!numericAxis(first)) {
    text += "set xtics (";
    for (size_t i = 0; i < first.values.size(); ++i)
      text += (i > 0 ? ", " : "") + quoted(shown(first.values[i])) + " " + std::to_string(i);
    text += ")\nset xrange [-0.5:" + std::to_string(first.values.size()) + "-0.5]\n";
    const size_t room = kPanelChars / first.values.size();
    const bool crowded = std::any_of(first.values.begin(), first.values.end(),
                                     [&](const std::string& v) { return shown(v).size() + 1 > room; });
    return text + (crowded ? "set xtics rotate by 90 right\n" : "");
  }
  std::vector<double> xs;
  for (const SweptRun* run : set.runs) xs.push_back(std::stod(run->values[0]));
  const auto [low, high] = std::minmax_element(xs.begin(), xs.end());
  if (*low > 0 && *high / *low >= kLogAxisSpan) text += "set logscale x\n";
  return text + "set offsets graph 0.03, graph 0.03, 0, 0\n";
}

// What a plot draws of each series: the data column of y, a label prefix,
// and a dash type (0: the series' own).
struct Layer {
  int column = 2;
  std::string prefix;
  int dash = 0;
};

// Whether a row of `s` has a value in `column` (counted from 1).
bool hasPoints(const Series& s, int column) {
  return std::any_of(s.rows.begin(), s.rows.end(), [&](const std::string& row) {
    std::istringstream fields(row);
    std::string field;
    for (int c = 0; c < column; ++c) fields >> field;
    return field != "?";
  });
}

// Open point shapes (circle, square, triangles, diamond, pentagon), so that
// points of series that lie on one another show through each other.
constexpr int kOpenPoints[] = {6, 4, 8, 10, 12, 14};

// Sizes of the points of the i-th of n series: the first largest, so that
// where series coincide their points nest instead of hiding each other.
constexpr double kLargestPoint = 2.2, kSmallestPoint = 0.7;

std::string pointStyle(size_t i, size_t n) {
  const double share = n > 1 ? static_cast<double>(n - 1 - i) / static_cast<double>(n - 1) : 1;
  char size[32];
  std::snprintf(size, sizeof size, "%.2f", kSmallestPoint + (kLargestPoint - kSmallestPoint) * share);
  return " pt " + std::to_string(kOpenPoints[i % std::size(kOpenPoints)]) + " ps " + size;
}

// The points of `s` in `column`: "x y" per row.
std::vector<std::string> pointsOf(const Series& s, int column) {
  std::vector<std::string> points;
  for (const std::string& row : s.rows) {
    std::istringstream fields(row);
    std::string x, field;
    fields >> x;
    for (int c = 2; c <= column; ++c) fields >> field;
    points.push_back(x + " " + field);
  }
  return points;
}

// Whether two series with points lie on one another at every point in one
// of `columns`.
bool anyCoincide(const std::vector<Series>& series, const std::vector<int>& columns) {
  for (const int column : columns)
    for (size_t i = 0; i < series.size(); ++i)
      for (size_t j = i + 1; j < series.size(); ++j)
        if (hasPoints(series[i], column) && pointsOf(series[i], column) == pointsOf(series[j], column)) return true;
  return false;
}

// The key's title: a note that coinciding series are drawn as nested points.
std::string keyNote(const std::vector<Series>& series, const std::vector<int>& columns) {
  return anyCoincide(series, columns) ? "set key title \"(series on one another: nested points)\"\n"
                                      : "set key title \"\"\n";
}

std::string seriesTerm(const Series& s, size_t block, const std::string& data, const Layer& layer,
                       const std::string& points) {
  const std::string label = layer.prefix + (layer.prefix.empty() || s.label.empty() ? "" : ", ") + s.label;
  return data + " index " + std::to_string(block) + " using 1:" + std::to_string(layer.column) +
         " with linespoints lw 1.5 lc " + std::to_string(s.color) + " dt " +
         std::to_string(layer.dash > 0 ? layer.dash : s.dash) + points + " title " +
         quoted(label.empty() ? "run" : label);
}

// One plot command: every layer of every series with points in it, the
// series' data blocks starting at `first`.
std::string plotCommand(const std::vector<Series>& series, size_t first, const std::string& data,
                        const std::vector<Layer>& layers) {
  std::vector<std::pair<const Layer*, size_t>> drawn;
  for (const Layer& layer : layers)
    for (size_t i = 0; i < series.size(); ++i)
      if (hasPoints(series[i], layer.column)) drawn.emplace_back(&layer, i);
  std::string text;
  for (size_t d = 0; d < drawn.size(); ++d) {
    const auto [layer, i] = drawn[d];
    text += (text.empty() ? "plot " : ", \\\n  ") +
            seriesTerm(series[i], first + i, data, *layer, pointStyle(d, drawn.size()));
  }
  return (text.empty() ? "plot NaN title \"no values\"" : text) + "\n";
}

std::string blocks(const std::vector<Series>& series) {
  std::string text;
  for (const Series& s : series) {
    text += "# " + s.label + "\n";
    for (const std::string& row : s.rows) text += row + "\n";
    text += "\n\n";
  }
  return text;
}

std::string imagePath(const std::filesystem::path& dir, const std::string& stem, const PlotSet& set) {
  return pathLiteral(dir / (stem + set.suffix + ".png.partial"));
}

}  // namespace

std::vector<PlotSet> plotSets(const std::vector<Parameter>& parameters, const std::vector<SweptRun>& runs) {
  std::vector<PlotSet> sets;
  std::map<std::string, size_t> byKey;
  for (const SweptRun& run : runs) {
    if (!run.figures) continue;
    std::string suffix, note;
    for (size_t i = 2; i < parameters.size(); ++i) {
      suffix.push_back('_');
      suffix += runName({parameters[i]}, {run.values[i]});
      note += (note.empty() ? "" : ", ") + parameters[i].name + " " + shown(run.values[i]);
    }
    const auto [at, added] = byKey.emplace(suffix, sets.size());
    if (added) sets.push_back({suffix, note, {}});
    sets[at->second].runs.push_back(&run);
  }
  return sets;
}

std::string plotData(const std::vector<Parameter>& parameters, const PlotSet& set) {
  return blocks(sizeSeries(parameters, set)) + blocks(timeSeries(parameters, set));
}

namespace {

// The two panels of precision and recall, from columns `column` and the
// next: equal widths side by side, the key to their right, so that neither
// panel's tick labels are squeezed together.
std::string precisionRecall(const std::string& output, const std::string& title, const std::vector<Series>& sizes,
                            const std::string& data, int column) {
  return "set output " + output + "\nset multiplot title " + quoted(title) +
         "\nunset key\nset yrange [0:1.05]\nset size 0.39,0.9\nset origin 0,0\nset ylabel \"precision\"\n" +
         plotCommand(sizes, 0, data, {{column, "", 0}}) + "set origin 0.39,0\nset key at screen 0.99,0.88 right top\n" +
         keyNote(sizes, {column, column + 1}) + "set ylabel \"recall\"\n" +
         plotCommand(sizes, 0, data, {{column + 1, "", 0}}) +
         "unset multiplot\nset size 1,1\nset origin 0,0\nset key outside right top title \"\"\nset yrange [0:*]\n";
}

}  // namespace

std::vector<std::string> plotStems(const PlotSet& set) {
  std::vector<std::string> stems = kPlotStems;
  const auto exact = [](const SweptRun* run) {
    return std::any_of(run->figures->sizes.begin(), run->figures->sizes.end(),
                       [](const SizeFigures& s) { return s.exact.has_value(); });
  };
  if (std::any_of(set.runs.begin(), set.runs.end(), exact)) stems.push_back(kExactPlotStem);
  return stems;
}

std::string plotScript(const std::vector<Parameter>& parameters, const PlotSet& set,
                       const std::filesystem::path& dataFile, const std::filesystem::path& imageDir) {
  const std::vector<Series> sizes = sizeSeries(parameters, set), times = timeSeries(parameters, set);
  const std::string data = pathLiteral(dataFile), about = subtitle(parameters, set);
  std::string s = "set terminal pngcairo size " + std::to_string(kPlotWidth) + "," + std::to_string(kPlotHeight) +
                  " font \"sans,10\" noenhanced\nset datafile missing \"?\"\nset grid\n" + xAxis(parameters[0], set);
  s += precisionRecall(imagePath(imageDir, kPlotStems[0], set),
                       "Precision and recall of the stream output against the reference run\n" + about, sizes, data, 2);
  s += "set output " + imagePath(imageDir, kPlotStems[1], set) + "\n";
  s += "set title " + quoted("Entries stored at the end of the stream\n" + about) + "\n";
  s += "set ylabel \"entries stored\"\n" + keyNote(sizes, {4}) + plotCommand(sizes, 0, data, {{4, "", 0}});
  s += "set output " + imagePath(imageDir, kPlotStems[2], set) + "\n";
  s += "set title " + quoted("Time of the stream part\n" + about) + "\nset ylabel \"seconds\"\n";
  s += keyNote(times, {2, 3}) + plotCommand(times, sizes.size(), data, {{2, "CPU", 1}, {3, "wall", 2}}) +
       "unset title\nset key title \"\"\n";
  if (plotStems(set).size() > kPlotStems.size())
    s += precisionRecall(imagePath(imageDir, kExactPlotStem, set),
                         "Precision and recall of the stream output against the true top K\n" + about, sizes, data, 5);
  return s + "set output\n";
}

namespace {

// Moves each partial image to its final name, or removes them all.
std::vector<std::filesystem::path> settle(const std::vector<std::filesystem::path>& partials, bool keep) {
  std::vector<std::filesystem::path> images;
  for (const std::filesystem::path& partial : partials) {
    std::error_code error;
    if (!keep || !std::filesystem::exists(partial)) {
      std::filesystem::remove(partial, error);
      continue;
    }
    images.push_back(std::filesystem::path(partial).replace_extension());
    std::filesystem::rename(partial, images.back(), error);
    if (error) throw RunError(images.back().string() + ": cannot be written: " + error.message() + "\n", 1);
  }
  return images;
}

}  // namespace

std::vector<std::filesystem::path> drawPlots(const std::vector<Parameter>& parameters,
                                             const std::vector<SweptRun>& runs, const std::filesystem::path& dir,
                                             const std::string& gnuplot) {
  const std::vector<PlotSet> sets = plotSets(parameters, runs);
  if (sets.empty()) return {};
  const std::filesystem::path work = dir / "plots";
  std::error_code error;
  std::filesystem::create_directories(work, error);
  if (error) throw RunError(work.string() + ": cannot be created: " + error.message() + "\n", 1);
  std::string script;
  std::vector<std::filesystem::path> partials;
  for (const PlotSet& set : sets) {
    const std::filesystem::path data = work / ("data" + set.suffix + ".dat");
    tools::writeFileAtomically(data.string(), plotData(parameters, set));
    script += plotScript(parameters, set, data, dir);
    for (const std::string& stem : plotStems(set)) partials.push_back(dir / (stem + set.suffix + ".png.partial"));
  }
  tools::writeFileAtomically((work / "plots.gp").string(), script);
  const Job job{{gnuplot, (work / "plots.gp").string()}, work / "gnuplot.out", work / "gnuplot.log"};
  const Outcome outcome = runJobs({job}, 1).front();
  if (!outcome.succeeded()) {
    settle(partials, false);
    throw RunError("gnuplot " + (outcome.started ? "failed (" + outcome.statusText() + ")" : outcome.fault) +
                       "; the plots are not drawn (see " + job.stderrFile.string() + ")\n",
                   1);
  }
  return settle(partials, true);
}

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    end = end == std::string::npos ? folders.size() : end;
    const std::string candidate = (end > start ? folders.substr(start, end - start) : ".") + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace skarnel::sweep
