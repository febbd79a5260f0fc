#pragma once
// Percent-encoding of everything but the unreserved characters of RFC 3986 (ASCII letters and
// digits, "-", ".", "_", "~"), with upper-case hex digits: form fields, path segments and the
// query of a mailto link alike.
#include <string>
#include <string_view>

namespace base {

std::string PercentEncode(std::string_view text);

} // namespace base
