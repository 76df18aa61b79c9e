/*
 * Lays out a command's help as plain text: description, usage line, arguments, options, commands
 * and footer. make_help asks the make_ methods for these parts in that order, and a section with
 * no rows yields an empty string, so its heading disappears too. Each row goes through
 * two_columns, which sets the name and passes the description to wrapped. No state is kept between
 * calls: everything is read from the CLI::App or CLI::Option passed in.
 */
#include "host/cli/help_formatter.h"

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace host {

namespace {

// `text` cut at blanks into lines of at most `width` characters (a longer
// word has a line of its own), each after `indent` blanks but the first,
// every line ended by a newline.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width) {
  std::istringstream words(text);
  std::string out, line, word;
  // Reading word by word drops runs of blanks and any line breaks the text had.
  while (words >> word) {
    // The 1 is the blank before the word: at width 54, a line of 50 takes a word of 3 (54) but not
    // one of 4 (55). An empty line accepts a word of any length, so an overlong word never leaves
    // a blank line before it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // The last line is still in `line`, not in `out`, when the words run out.
  return out + line + "\n";
}

// A name and its description in two columns; a name too wide for its
// column puts the description on the next line.
std::string two_columns(const std::string& name, const std::string& description) {
  std::string term = "  " + name;
  if (description.empty()) return term + "\n";
  // At least two blanks must separate the columns. With a column of 26, a 22-character name makes
  // a term of 24 and stays on the line; one of 23 sends the description to the next line, indented
  // by 26.
  if (term.size() + 2 > HelpFormatter::name_column)
    term += "\n" + std::string(HelpFormatter::name_column, ' ');
  else
    term.resize(HelpFormatter::name_column, ' ');
  // The description gets what the name column leaves: 80 - 26 = 54 characters.
  return term +
         wrapped(description, HelpFormatter::name_column, HelpFormatter::line_width - HelpFormatter::name_column);
}

std::string joined(const std::vector<std::string>& names, const char* between) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : between) + name;
  return out;
}

// The options' names in the order of the names: a set of options is in
// the order of their addresses.
std::string first_names(const std::set<CLI::Option*>& options) {
  // Sorting by text keeps the help the same from run to run, which address order would not.
  std::vector<std::string> names;
  for (const CLI::Option* option : options) names.push_back(option->get_name());
  std::sort(names.begin(), names.end());
  return joined(names, ", ");
}

// The value an option takes, as its option_text names it.
std::string value_name(const CLI::Option* opt) {
  if (opt->get_items_expected_max() == 0) return "";  // a flag
  // An option declared without option_text, such as --period of the runs command, is shown as
  // `--period VALUE`.
  return opt->get_option_text().empty() ? "VALUE" : opt->get_option_text();
}

// CLI11 hides an option by giving it an empty group name.
bool shown(const CLI::Option* opt) { return !opt->get_group().empty(); }

}  // namespace

std::string HelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const {
  // Sub mode, a subcommand expanded inside its parent's help, is left to the base class.
  if (mode == CLI::AppFormatMode::Sub) return CLI::Formatter::make_help(app, name, mode);
  std::string out;
  if (!app->get_description().empty()) out += app->get_description() + "\n";
  out += make_usage(app, name);
  out += make_positionals(app);
  out += make_options(app);
  out += make_subcommands(app, mode);
  if (!app->get_footer().empty()) out += "\n" + app->get_footer() + "\n";
  return out;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
  std::string out = "Usage: " + name;
  // A required positional stands bare, an optional one in brackets.
  for (const CLI::Option* opt : app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
    out += " " + (opt->get_required() ? opt->get_name() : "[" + opt->get_name() + "]");
  bool optional = false;
  // The help flag is left out here, so a command that has no other option does not advertise
  // [OPTIONS].
  for (const CLI::Option* opt : app->get_options(
           [app](const CLI::Option* o) { return o->nonpositional() && shown(o) && o != app->get_help_ptr(); })) {
    // Required options are spelled out with their value; the others only set the flag, so that
    // [OPTIONS] appears once, after them all.
    if (!opt->get_required())
      optional = true;
    else
      out += " " + opt->get_name() + (value_name(opt).empty() ? "" : " " + value_name(opt));
  }
  if (optional) out += " [OPTIONS]";
  // The empty filter makes CLI11 return every declared subcommand; without an argument,
  // get_subcommands() would return those chosen by the parse.
  if (!app->get_subcommands({}).empty()) out += app->get_require_subcommand_min() > 0 ? " COMMAND" : " [COMMAND]";
  return out + "\n";
}

std::string HelpFormatter::make_positionals(const CLI::App* app) const {
  std::string out;
  for (const CLI::Option* opt : app->get_options([](const CLI::Option* o) { return o->get_positional() && shown(o); }))
    out += make_option(opt, true);
  return out.empty() ? out : "\nArguments:\n" + out;
}

std::string HelpFormatter::make_options(const CLI::App* app) const {
  std::string out;
  for (const CLI::Option* opt : app->get_options([](const CLI::Option* o) { return o->nonpositional() && shown(o); }))
    out += make_option(opt, false);
  return out.empty() ? out : "\nOptions:\n" + out;
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode) const {
  std::string out;
  // CLI11 keeps option groups as subcommands without a name, and an empty group marks a hidden
  // one; neither gets a row.
  for (const CLI::App* sub : app->get_subcommands({}))
    if (!sub->get_name().empty() && !sub->get_group().empty()) out += make_subcommand(sub);
  return out.empty() ? out : "\nCommands:\n" + out;
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
  return two_columns(sub->get_name(), sub->get_description());
}

std::string HelpFormatter::make_option(const CLI::Option* opt, bool is_positional) const {
  return two_columns(make_option_name(opt, is_positional) + make_option_opts(opt), make_option_desc(opt));
}

std::string HelpFormatter::make_option_name(const CLI::Option* opt, bool is_positional) const {
  if (is_positional) return opt->get_name();
  std::vector<std::string> names;
  // CLI11 stores the names without dashes. Short ones come first, as in `-o, --output`.
  for (const std::string& name : opt->get_snames()) names.push_back("-" + name);
  for (const std::string& name : opt->get_lnames()) names.push_back("--" + name);
  return joined(names, ", ");
}

std::string HelpFormatter::make_option_opts(const CLI::Option* opt) const {
  // A positional's name already stands for its value. For others the leading blank belongs to the
  // result, since make_option appends it directly to the names.
  if (opt->get_positional()) return "";
  const std::string value = value_name(opt);
  return value.empty() ? value : " " + value;
}

std::string HelpFormatter::make_option_desc(const CLI::Option* opt) const {
  std::vector<std::string> notes;
  // The default string is empty unless the option captured one, so --seed gets `(default: 1)`
  // through its capture_default_str() and --threads gets no note.
  if (!opt->get_default_str().empty()) notes.push_back("default: " + opt->get_default_str());
  if (!opt->get_needs().empty()) notes.push_back("only with " + first_names(opt->get_needs()));
  // CLI11 records an exclusion on both options, so declaring it on --synthetic also puts `not with
  // --synthetic` on --demo.
  if (!opt->get_excludes().empty()) notes.push_back("not with " + first_names(opt->get_excludes()));
  if (notes.empty()) return opt->get_description();
  return opt->get_description() + " (" + joined(notes, "; ") + ")";
}

void use_tarvos_help(CLI::App& app) {
  // A subcommand inherits the formatter and the help flag when it is created, so this has to
  // precede add_subcommand. All commands then share this one object.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "show this help");
}

}  // namespace host
