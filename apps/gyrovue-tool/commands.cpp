/*
 * Gives the subcommands their shared handling of usage errors, help requests, shell quoting and
 * file extensions. Usage prints to standard error and returns the usage status, so a command can
 * return its result directly. The functions keep no state between calls and can be called in any
 * order.
 */
#include "commands.h"

#include <cstdio>

#include "foundation/ascii.h"

namespace gyrovue::tool {

int Usage(const Command& command, const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", command.name, problem.c_str());
  std::fprintf(stderr, "usage: gyrovue-tool %s\n", command.synopsis);
  std::fprintf(stderr, "'gyrovue-tool %s --help' tells more.\n", command.name);
  return kExitUsage;
}

bool AsksForHelp(const Arguments& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

std::string ShellWord(const std::string& text) {
  const auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("%+,-./:=@_").find(static_cast<char>(c)) != std::string_view::npos;
  };
  bool quote = text.empty();
  for (const char c : text)
    quote = quote || !plain(static_cast<unsigned char>(c));
  if (!quote) return text;
  std::string word = "'";
  for (const char c : text) {
    // A single quote can't be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      word += "'\\''";
    else
      word += c;
  }
  return word + "'";
}

bool HasExtension(std::string_view path, std::string_view extension) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.size() > extension.size() &&
         EqualsIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension);
}

}  // namespace gyrovue::tool
