"""The zsh completion of tarvos, made from the command's --help as the bash
one is: its commands, each command's options (--module before the command
too), the values of an option with a fixed set, and files for the database,
the case file and every option whose value is a file or the module."""
import re


def quoted(text):
    """A word in single quotes for zsh."""
    return "'" + text.replace("'", "'\\''") + "'"


def explanation(text):
    """An option's description as the [explanation] zsh's _arguments shows beside it."""
    return "[" + re.sub(r"([\[\]\\:])", r"\\\1", text) + "]"


def value_action(kind, choices, description):
    """What completes an option's value: its fixed set, files, or nothing
    (the description is shown instead)."""
    if choices:
        return "(" + " ".join(choices) + ")"
    if "FILE" in kind or re.search(r"\b(file|module)\b", description, re.I):
        return "_files"
    return " "


def option_entries(options):
    entries = []
    for names, kind, choices, description in options:
        value = ""
        if kind:
            message = names[-1].lstrip("-")
            value = ":" + message + ":" + value_action(kind, choices, description)
        suffix = "=" if kind else ""
        words = [quoted(name + suffix + explanation(description) + value) for name in names]
        entries.append(" ".join(words) if len(names) == 1 else
                     quoted("(" + " ".join(names) + ")") + "{" + ",".join(n + suffix for n in names) + "}" +
                     quoted(explanation(description) + value))
    return entries


def argument_entries(positionals, command_names):
    entries = []
    for number, (first_column, description) in enumerate(positionals, start=1):
        name = first_column.split()[0]
        action = "(" + " ".join(command_names) + ")" if name == "COMMAND" else "_files"
        message = name + " (" + description.replace(":", "\\:") + ")"
        entries.append(quoted(f"{number}:{message}:{action}"))
    return entries


def arguments_call(flags, entries, indent):
    joint = " \\\n" + " " * (indent + 2)
    return "_arguments " + flags + joint + joint.join(entries)


def zsh_completion_script(commands, main_options, command_helps):
    """commands: [(name, description)]; main_options: described_options of
    `tarvos --help`; command_helps: {name: (positionals, options)}."""
    names = [name for name, _ in commands]
    described = "\n".join("    " + quoted(name + ":" + description) for name, description in commands)
    cases = []
    for name in names:
        positionals, options = command_helps[name]
        entries = option_entries(options) + argument_entries(positionals, names)
        call = arguments_call("-S", entries, 10)
        cases.append(f"        {name})\n          {call} && ret=0\n          ;;")
    main_specs = option_entries(main_options) + ["'1:command:->command'", "'*::argument:->argument'"]
    case_lines = "\n".join(cases)
    main_call = arguments_call("-C -S", main_specs, 2)
    return f"""#compdef tarvos
# zsh completion for tarvos: its commands, their options and the values of
# options with a fixed set; files for the database and the files options
# name.  Made from `tarvos --help`.

_tarvos() {{
  local curcontext=$curcontext state line ret=1
  local -a commands
  commands=(
{described}
  )
  {main_call} && ret=0
  case $state in
    command)
      _describe -t commands 'tarvos command' commands && ret=0
      ;;
    argument)
      curcontext=${{curcontext%:*:*}}:tarvos-$words[1]:
      case $words[1] in
{case_lines}
      esac
      ;;
  esac
  return ret
}}

_tarvos "$@"
"""
