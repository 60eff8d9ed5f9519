#pragma once
// What must not leave the machine in a crash report's free text: the user's
// home folder and name, any user-home prefix of a path, and the names of the
// players the program has seen in replays during this run.

#include <string>
#include <string_view>

namespace corvane::crash {

// Every user-home prefix ("/home/<name>", "/Users/<name>", "C:\Users\<name>",
// "C:/Users/<name>", and this user's own home folder) becomes "~"; this
// user's login name and every remembered player name become "[user]" and
// "[player]".
std::string scrub_user_text(std::string_view text);

// Remembers a player name for the scrub (bounded in count and length; names
// shorter than three bytes are not remembered, they would match everywhere).
void remember_player_name(std::string_view name);

// For tests: the same scrub with a given home folder and login name.
std::string scrub_user_text_for(std::string_view text, std::string_view home, std::string_view user);

}  // namespace corvane::crash
