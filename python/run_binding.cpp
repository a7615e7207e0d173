/*
 * Carries out a configured run and returns its record, sending what the run prints to a log file
 * or to an output that drops it. recordedRun picks the output and runInto does the work in order:
 * prepare the inputs, set the options, process, build the record.
 */
#include "run_binding.h"

#include <memory>

#include "engine/base/errors.h"
#include "engine/base/output.h"
#include "engine/stream/run_driver.h"
#include "tools/results/run_record.h"

namespace skarnel::python {

namespace {

nlohmann::ordered_json runInto(const tools::RunRequest& request, const RunSettings& settings, Output& out) {
  out.write("Reading the config...\n");
  tools::RunInputs inputs = tools::prepareRun(request);
  out.write("Testing...\n");
  inputs.options.keepReferenceRange = settings.exact;
  inputs.options.threads = settings.threads;
  const RunResult result = skarnel_process(inputs.params, out, inputs.options);
  return tools::finishedRunRecord(inputs.params, result, tools::recordInputsOf(inputs), settings.exact);
}

}  // namespace

void checkSetting(const std::string& setting) {
  const std::string fault = tools::settingFault(setting);
  // An empty fault means the setting is accepted.
  if (!fault.empty()) throw RunError("skarnel.run: " + fault + "\n", 1);
}

nlohmann::ordered_json recordedRun(const tools::RunRequest& request, const RunSettings& settings) {
  if (!settings.log) {
    DiscardOutput nowhere;
    return runInto(request, settings, nowhere);
  }
  FileOutput log(*settings.log);
  try {
    nlohmann::ordered_json record = runInto(request, settings, log);
    log.close();
    return record;
  } catch (const RunError& e) {
    // Only a message meant for standard output is added to the log; for the other channels the
    // exception alone carries the text to the caller.
    if (e.channel() == Channel::standardOutput) log.write(e.message());
    log.close();
    throw;
  }
}

}  // namespace skarnel::python
