#pragma once
// Line-level helpers for the scripts of cubes and slices: an empty program per
// language, the main block, and event handlers (one procedure each, in front
// of the main block) listed, located, added, replaced and removed. They do not
// parse the languages; a few keywords per language come from the string store.

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

class TplxResources;

// A script: its lines, indexed from 0.
using TplxScriptCode = plat::StringList;

// Stores the language templates ("PascalScript", "C++Script", "BasicScript",
// "JScript") and the handler parameter lists (TplxGetValue, TplxGetValue2).
void plxAddCodeRes(TplxResources& Resources);
void plxAddCodeRes();  // into the process-wide store

// A template word ("proc", "begin", "end", "lastend") of a language; empty
// when the language has no entry.
std::string GetLangParam(std::string_view Lang, std::string_view Param);
// The parameter text of an event type for a language; empty when unknown.
std::string GetEventParams(std::string_view EventType, std::string_view Lang);

void plxEmptyCode(TplxScriptCode& Code, std::string_view Lang);
// Index of the line at which handlers are inserted, -1 when there is none.
int plxLocateMainProc(TplxScriptCode& Code, std::string_view Lang);
void plxGetEventHandlersList(const TplxScriptCode& Code, std::string_view Lang,
                             std::string_view EventType, std::vector<std::string>& List);
int plxLocateEventHandler(const TplxScriptCode& Code, std::string_view Lang, std::string_view Name,
                          std::string_view EventType);
int plxLocateEndEventHandler(const TplxScriptCode& Code, std::string_view Lang,
                             std::string_view Name, std::string_view EventType);

// Adds an empty handler; returns its empty body line counted from 1.
int plxAddEvent(TplxScriptCode& Code, std::string_view Lang, std::string_view EventType,
                std::string_view Name);
// Adds a handler with declaration and body lines (texts split into lines);
// returns the body's last line counted from 1.
int plxAddEventWCode(TplxScriptCode& Code, std::string_view Lang, std::string_view EventType,
                     std::string_view Name, std::string_view Declarations, std::string_view Body);
// Removes the handler of that name (when present) and adds it with the new text.
int plxReplaceEvent(TplxScriptCode& Code, std::string_view Lang, std::string_view EventType,
                    std::string_view Name, std::string_view Declarations, std::string_view Body);
// Removes the handler and the blank lines after it; nothing when it is absent.
void plxRemoveEvent(TplxScriptCode& Code, std::string_view Lang, std::string_view EventType,
                    std::string_view Name);
