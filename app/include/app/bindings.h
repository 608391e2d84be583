#pragma once

// The operations of App that the page may call, by name, with their
// arguments and result as JSON. The bridge (app/src/bridge/bridge.h) calls
// this for every call from the page; a malformed argument fails the call
// with a message instead of reaching App. The twelve, with the page's
// arguments (app.h says what each does):
//
//   ListProcessors()                    ListRecentCommands()
//   LoadCurrentBuffer()                 GetEditorZoom()
//   SaveCurrentBuffer(text, number)     SetEditorZoom(zoom)
//   SaveBufferChanges(changes, number)  TriggerTextProcess(action)
//   ProcessText(request)                OpenHelp(topic)
//   CancelProcessText([run])            PreviewText(request)

#include <expected>
#include <string_view>

#include "app/app.h"
#include "app/json.h"

namespace app {

std::expected<Json, Error> callBound(App& app, std::string_view method, Json args);

}  // namespace app
