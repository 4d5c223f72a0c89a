// The command table: each handler reads its arguments from the command and
// writes its answer's members (after "ok":true) into the open JSON object.
// A handler reports failure by throwing; the answer is then ok false.
#pragma once

#include "Command.h"
#include "Json.h"

#include <functional>
#include <map>
#include <string>

using CommandHandler = std::function<void(const Command&, JsonWriter&)>;
using CommandTable = std::map<std::string, CommandHandler>;

// windows, wait, waitgone, caption, children, rect, clientrect, move, minmax,
// enabled, checked, text, control, focus, icon, close, sendmsg, repaint, postmsg,
// sleep, clipboard
void AddWindowCommands(CommandTable& table);
// click, clickat, bmclick, key, sendkeys, typetext, settext
void AddInputCommands(CommandTable& table);
// rows, columns, selected, select, dblclick, dblclickempty, liststyle
void AddListViewCommands(CommandTable& table);
// ipaddress, setipaddress, tooltips
void AddControlCommands(CommandTable& table);
