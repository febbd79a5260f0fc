#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Storage.h"

namespace service {

// The tables of a store as `admin migrate` copies them: the same names and columns on both
// back ends, in an order that keeps every reference to a row behind that row.
struct TableSpec {
    const char* name;
    std::vector<const char*> columns;
    const char* identity = nullptr; // the column numbered by the database, if any
    const char* binary = nullptr;   // the column of raw bytes, if any
};

const std::vector<TableSpec>& StoreTables();

// One row's values in the order of its table's columns, as text (numbers in their exact decimal
// form, raw bytes for the binary column); nothing for NULL.
using TableRow = std::vector<std::optional<std::string>>;
using RowSink = std::function<Status(const TableRow&)>;

} // namespace service
