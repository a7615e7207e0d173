// skarnel._core: the compiled part of the Python module. The package's
// __init__.py wraps it and carries the documentation a user reads.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "json_objects.h"
#include "miner_binding.h"
#include "run_binding.h"

namespace py = pybind11;
using skarnel::python::MinerBinding;
using skarnel::python::MinerOptions;

namespace {

// The engine's message without its line end.
std::string oneLine(std::string message) {
  while (!message.empty() && message.back() == '\n') message.pop_back();
  // All trailing line ends are gone by now, while one inside the message stays.
  return message;
}

// pybind11 has already turned the arguments into C++ values, with None as an empty optional. The
// config file and output directory are assigned only when given, so otherwise the request keeps
// its own defaults.
py::object runRecord(const std::optional<std::string>& config, const std::optional<std::string>& data,
                     const std::vector<std::string>& settings, const std::optional<std::string>& outDir,
                     const std::optional<std::string>& items, bool noItems, bool exact, int32_t threads,
                     const std::optional<std::string>& log) {
  skarnel::tools::RunRequest request;
  if (config) request.configFile = *config;
  request.data = data;
  // Every setting is checked before recordedRun is called, so a bad one throws before the log file
  // is opened.
  for (const std::string& setting : settings) skarnel::python::checkSetting(setting);
  request.settings = settings;
  if (outDir) request.outDir = *outDir;
  request.itemsFile = items;
  request.withoutItems = noItems;
  nlohmann::ordered_json record;
  {
    // The run works on C++ values alone, so other Python threads may go on meanwhile. The scope
    // ends before pythonOf, which needs the GIL.
    py::gil_scoped_release nogil;
    record = skarnel::python::recordedRun(request, {exact, threads, log});
  }
  return skarnel::python::pythonOf(record);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of skarnel; use the skarnel package.";
  // Static, so that the translator below can use it without a capture, as pybind11 takes a plain
  // function pointer there. Its base is ValueError, so Python code that catches ValueError catches
  // engine errors too.
  static py::exception<skarnel::RunError> error(m, "Error", PyExc_ValueError);
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      // Rethrowing is the way to find the exception's type. One that matches neither clause leaves
      // this function, and pybind11 passes it to the next translator.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const skarnel::RunError& e) {
      error(oneLine(e.message()).c_str());
    } catch (const std::bad_alloc&) {
      // Without this clause pybind11's own translator would raise MemoryError; here running out of
      // memory gives the module's Error like other engine failures.
      error(oneLine(skarnel::kOutOfMemory).c_str());
    }
  });
  m.attr("DEFAULT_NUM_ITEMS") = skarnel::python::kDefaultNumItems;

  // No argument has a default, so Python must pass all of them. None for num_items arrives as an
  // empty optional, which settingsOf replaces with kDefaultNumItems.
  py::class_<MinerBinding>(m, "Miner", "The engine's stream miner; see skarnel.StreamMiner.")
      .def(py::init([](int32_t k, int32_t sizes, int32_t batch, int32_t window, double sigma, int32_t d,
                       std::optional<int32_t> numItems, int32_t threads) {
             // The options are filled by position, so this order must follow the fields of
             // MinerOptions; two swapped int32_t values would still compile.
             return std::make_unique<MinerBinding>(MinerOptions{k, sizes, batch, window, sigma, d, numItems, threads});
           }),
           py::arg("k"), py::arg("sizes"), py::arg("batch"), py::arg("window"), py::arg("sigma"), py::arg("d"),
           py::arg("num_items"), py::arg("threads"), "Makes the miner: see skarnel.StreamMiner.")
      .def("push", &MinerBinding::push, py::arg("transactions"), "See skarnel.StreamMiner.push.")
      .def("snapshot", &MinerBinding::snapshot, "See skarnel.StreamMiner.snapshot.")
      .def("finish", &MinerBinding::finish, py::arg("reference"), py::arg("exact"), "See skarnel.StreamMiner.finish.")
      .def("close", &MinerBinding::close, "See skarnel.StreamMiner.close.")
      .def_property_readonly("item_kind", &MinerBinding::itemKind,
                             "'ids' or 'names', as the first item pushed decided; None before it.")
      .def_property_readonly("num_items", &MinerBinding::numItems, "The cap on ids or names.");

  // The argument names are matched to runRecord's parameters by position, so both lists must
  // change together.
  m.def("run_record", &runRecord, py::arg("config"), py::arg("data"), py::arg("settings"), py::arg("out_dir"),
        py::arg("items"), py::arg("no_items"), py::arg("exact"), py::arg("threads"), py::arg("log"),
        "The configured run's record: see skarnel.run.");
}
