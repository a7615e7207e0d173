/*
 * Converts a JSON tree to Python objects by recursion, one call for each nested value, so the
 * caller must hold the GIL throughout.
 */
#include "json_objects.h"

#include <string>

namespace py = pybind11;

namespace skarnel::python {

py::object pythonOf(const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::object: {
      py::dict dict;
      for (const auto& [key, member] : value.items()) dict[py::str(key)] = pythonOf(member);
      return dict;
    }
    case Type::array: {
      py::list list(value.size());
      for (size_t k = 0; k < value.size(); ++k) list[k] = pythonOf(value[k]);
      return list;
    }
    case Type::string:
      return py::str(value.get_ref<const std::string&>());
    case Type::boolean:
      return py::bool_(value.get<bool>());
    case Type::number_integer:
      return py::int_(value.get<int64_t>());
    // Unsigned numbers have their own case because a value above 2^63-1 does not fit int64_t.
    case Type::number_unsigned:
      return py::int_(value.get<uint64_t>());
    case Type::number_float:
      return py::float_(value.get<double>());
    // Null lands here, and so would the library's binary and discarded values.
    default:
      return py::none();
  }
}

}  // namespace skarnel::python
