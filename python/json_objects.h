// JSON values as Python objects: objects become dicts (keys in order),
// arrays lists, numbers int or float, null None.
#pragma once

#include <pybind11/pybind11.h>

#include <nlohmann/json.hpp>

namespace skarnel::python {

pybind11::object pythonOf(const nlohmann::ordered_json& value);

}  // namespace skarnel::python
