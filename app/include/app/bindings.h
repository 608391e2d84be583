#pragma once

// The operations of App that the page may call, by name, with their
// arguments and result as JSON. The desktop shell's bridge calls this for
// every call from the page; a malformed argument fails the call with a
// message instead of reaching App.

#include <expected>
#include <string_view>

#include "app/app.h"
#include "app/json.h"

namespace app {

std::expected<Json, Error> callBound(App& app, std::string_view method, Json args);

}  // namespace app
