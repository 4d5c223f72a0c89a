// Text that a device supplies (its description, its settings as read) is
// anyone's on the network. In a terminal it must not move the cursor or
// retitle the window; in a spreadsheet it must not become a formula; and
// nowhere may it turn a line around with a bidirectional override. Both
// programs show such text through these two rules wherever a person or a
// spreadsheet reads it; JSON carries it as it is.
#pragma once

#include <string>

// How one character of such text is shown: the control characters U+0000
// to U+001F and U+007F to U+009F as \xNN, the bidirectional embeddings,
// overrides and isolates U+202A to U+202E and U+2066 to U+2069 as \uNNNN
// (lower-case hexadecimal digits), and a backslash as \\, so that no text
// can pass for an escape. Empty for every other character: it is shown as
// it is.
std::string EscapedCharacter(char32_t c);

// A field of such text for a spreadsheet (a CSV field, a cell of the
// clipboard's tab-separated text): each character as EscapedCharacter shows
// it, after one leading ' when the text starts with =, +, -, @, a tab, CR or
// LF and is not a number ("-5", "+1.25"), so that no spreadsheet takes it
// for a formula. Only device text goes through here: MAC addresses,
// addresses and numbers of our own, and a plan's checked values, are
// written as they are.
//
// Text is std::u32string (code points) or std::wstring (the window's text;
// UTF-16 on Windows, whose surrogates pass unchanged: every character this
// changes is in the basic plane).
template <class Text>
Text SpreadsheetField(const Text& text);
