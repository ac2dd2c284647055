#pragma once
// Inside the HTTP layer: the redirect rules' helpers the transfer needs (the rules themselves,
// same_origin_step and same_origin_redirect, are in net/inet.h).

#include <string_view>

namespace net::detail {

// The value of a Location line as curl takes it: spaces skipped after the colon, cut at the
// first line end (or zero byte), spaces at the end dropped.
std::string_view location_value(std::string_view line);

}  // namespace net::detail
