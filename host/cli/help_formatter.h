// The --help of every tarvos command, written for the officer rather than
// in the parser's words: the usage line names what the command requires
// (`tarvos liquidate DB --period ID --payroll-type ID [OPTIONS]`), each
// option shows the value it takes by the name its option_text gives (`N`,
// `FILE`, `stop|continue`), and its description says in words the default
// (`(default: 1)`) and the options it goes with or not.  No type name, no
// REQUIRED, no range in brackets.  Descriptions are wrapped at
// `line_width`, a column apart from the names.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

namespace host {

class HelpFormatter : public CLI::Formatter {
 public:
  static constexpr std::size_t line_width = 80;
  static constexpr std::size_t name_column = 26;  // the width of the names' column

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_positionals(const CLI::App* app) const override;
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
  std::string make_subcommand(const CLI::App* sub) const override;
  std::string make_option(const CLI::Option* opt, bool is_positional) const override;
  std::string make_option_name(const CLI::Option* opt, bool is_positional) const override;
  std::string make_option_opts(const CLI::Option* opt) const override;
  std::string make_option_desc(const CLI::Option* opt) const override;

 private:
  // The non-positional options shown, those of a group and not hidden.
  std::string make_options(const CLI::App* app) const;
};

// Gives `app` and every command added to it after this call the help of
// HelpFormatter and its -h, --help.
void use_tarvos_help(CLI::App& app);

}  // namespace host
