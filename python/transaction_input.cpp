/*
 * Turns the Python objects of one push into a flat item vector with offsets. readTransactions
 * walks the outer iterable and Reader::transaction picks a path for each row: direct slots for
 * lists and tuples, a converted view for numpy integer arrays, iteration for the rest. Items end
 * up in id() or name(), which check them, and endTransaction() closes the row. The stream's kind
 * and name table change in place through the context, so after a throw the caller must restore
 * them. The GIL must be held throughout.
 */
#include "transaction_input.h"

#include <pybind11/numpy.h>

#include <limits>
#include <string_view>

#include "engine/base/errors.h"

namespace py = pybind11;

namespace skarnel::python {

namespace {

// Reads the transactions of one push, one after the other.
class Reader {
 public:
  explicit Reader(const InputContext& context) : context_(context) {}

  void transaction(py::handle row);
  // Moves the vectors out, so it comes last, after the final transaction.
  PushedTransactions take() { return std::move(pushed_); }

 private:
  [[noreturn]] void fault(const std::string& what) const;
  void item(py::handle value);
  void id(long long value);
  void name(std::string_view text);
  void kindIs(ItemKind kind);
  void numpyRow(const py::array& row);
  void endTransaction();

  // Held by reference, so the context must outlive the reader; readTransactions keeps the reader
  // within its own call.
  const InputContext& context_;
  PushedTransactions pushed_;
  int64_t index_ = 0;  // of the transaction being read, within the push
  int64_t start_ = 0;  // where its items start
};

// Runs the object's own repr, which may raise; that Python error then travels on in place of the
// message being built.
std::string shown(py::handle value) {
  std::string text = py::repr(value).cast<std::string>();
  return text.size() > kShownTokenChars ? text.substr(0, kShownTokenChars) + "..." : text;
}

// Strings and bytes are iterable too, so they must be ruled out by hand: "abc" would otherwise
// read as three names and b"ab" as the ids 97 and 98.
bool isText(py::handle value) { return PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()); }

// The index counts from the start of the stream: a fault in the third transaction of a push that
// begins at 1000 names transaction 1002.
void Reader::fault(const std::string& what) const {
  throw RunError(context_.stream + ": transaction " + std::to_string(context_.first + index_) + ": " + what + "\n", 1);
}

// The first item fixes the kind even if that same item then fails its own check; push puts the old
// kind back.
void Reader::kindIs(ItemKind kind) {
  if (*context_.kind == ItemKind::unknown) *context_.kind = kind;
  if (*context_.kind == kind) return;
  fault(kind == ItemKind::ids ? "an id among names: this stream's items are names (str)"
                              : "a name among ids: this stream's items are ids (int)");
}

void Reader::id(long long value) {
  kindIs(ItemKind::ids);
  // Compared before narrowing, since 4294967296 cast to int32_t first would pass as item 0.
  if (value < 0 || value >= context_.numItem)
    fault("item " + std::to_string(value) + " outside 0.." + std::to_string(context_.numItem - 1));
  pushed_.items.push_back(static_cast<int32_t>(value));
}

void Reader::name(std::string_view text) {
  kindIs(ItemKind::names);
  // An unknown name is added to the table at once. With a cap of 5 and five names known, a new one
  // gets no id and is reported as name number 6.
  const std::optional<int32_t> found = context_.ids->idOf(text);
  if (!found)
    fault("item " + quotedToken(text) + " would be name number " + std::to_string(context_.ids->cap() + 1) +
          ", past num_items " + std::to_string(context_.ids->cap()) + "; give a larger num_items");
  // The search starts at this transaction's first item, so the same name in an earlier transaction
  // does not count. For a, b, a the ids 0 and 1 are kept. The cost grows with the square of the
  // distinct names in a row.
  for (size_t k = static_cast<size_t>(start_); k < pushed_.items.size(); ++k)
    if (pushed_.items[k] == *found) return;  // a name given twice is kept once
  pushed_.items.push_back(*found);
}

void Reader::item(py::handle value) {
  PyObject* object = value.ptr();
  if (PyUnicode_Check(object)) {
    Py_ssize_t length = 0;
    const char* text = PyUnicode_AsUTF8AndSize(object, &length);
    // Text that cannot be encoded as UTF-8, such as a lone surrogate, gives null with the Python
    // error already set.
    if (text == nullptr) throw py::error_already_set();
    name(std::string_view(text, static_cast<size_t>(length)));
    return;
  }
  // A bool is an int to Python and would pass as id 0 or 1, so it is refused first. The index
  // check lets in other integer types, such as numpy scalars, and keeps floats out.
  if (PyBool_Check(object) || !PyIndex_Check(object))
    fault("item " + shown(value) + " is neither an int (an id) nor a str (a name)");
  int overflow = 0;
  const py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(object));
  if (!number) throw py::error_already_set();
  const long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  // On overflow v is only -1, so the message shows the object itself instead.
  if (overflow != 0) fault("item " + shown(value) + " outside 0.." + std::to_string(context_.numItem - 1));
  id(v);
}

void Reader::numpyRow(const py::array& row) {
  const char kind = row.dtype().kind();
  // Arrays of other types go item by item, so strings become names and floats are refused by
  // item().
  if (kind != 'i' && kind != 'u') {
    for (py::handle value : row) item(value);
    return;
  }
  if (row.ndim() != 1) fault("a numpy array of " + std::to_string(row.ndim()) + " dimensions, not one");
  // Brings every integer width to long long. An unsigned value above 2^63-1 turns negative in the
  // cast, and id() refuses it.
  const auto ids = py::array_t<long long, py::array::forcecast>::ensure(row);
  if (!ids) throw py::error_already_set();
  const auto view = ids.unchecked<1>();
  for (py::ssize_t k = 0; k < view.shape(0); ++k) id(view(k));
}

void Reader::endTransaction() {
  // Repeated names are dropped earlier, but repeated ids are kept, so ids can pass this limit:
  // with numItem 3, the row 0, 1, 2, 0 has length 4 and fails.
  const auto length = static_cast<int64_t>(pushed_.items.size()) - start_;
  if (length > context_.numItem)
    fault(std::to_string(length) + " items, but there are only num_items " + std::to_string(context_.numItem));
  // An empty transaction is allowed and repeats the last offset: a row of two items and then an
  // empty one give 0, 2, 2.
  pushed_.offsets.push_back(static_cast<int64_t>(pushed_.items.size()));
  start_ = static_cast<int64_t>(pushed_.items.size());
  ++index_;
}

void Reader::transaction(py::handle row) {
  if (isText(row) || !py::isinstance<py::iterable>(row))
    fault(shown(row) + " is not a transaction: give an iterable of items (ints or strs) for each");
  if (PyList_Check(row.ptr()) || PyTuple_Check(row.ptr())) {
    PyObject* sequence = row.ptr();
    const Py_ssize_t length = PySequence_Fast_GET_SIZE(sequence);
    PyObject** values = PySequence_Fast_ITEMS(sequence);
    for (Py_ssize_t k = 0; k < length; ++k) {
      // A shortcut for plain ints that skips the index conversion. The exact check leaves bools to
      // item(), and an int too large for long long falls through to it as well, to be reported
      // there.
      if (PyLong_CheckExact(values[k])) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(values[k], &overflow);
        if (overflow == 0) {
          id(v);
          continue;
        }
      }
      item(values[k]);
    }
  } else if (py::isinstance<py::array>(row)) {
    numpyRow(py::reinterpret_borrow<py::array>(row));
  } else {
    for (py::handle value : row) item(value);
  }
  endTransaction();
}

}  // namespace

PushedTransactions readTransactions(py::handle transactions, const InputContext& context) {
  if (isText(transactions) || !py::isinstance<py::iterable>(transactions))
    throw RunError(context.stream + ": push takes an iterable of transactions, not " + shown(transactions) + "\n", 1);
  Reader reader(context);
  for (py::handle row : transactions) reader.transaction(row);
  return reader.take();
}

}  // namespace skarnel::python
