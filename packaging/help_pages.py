#!/usr/bin/env python3
"""Makes the manual page and the bash completion of tarvos from its --help,
so that neither drifts from the command line it describes.

    help_pages.py TARVOS VERSION OUT_DIR

writes OUT_DIR/man/man1/tarvos.1 (help2man: the main help, then a section
per command with that command's help) and OUT_DIR/completion/tarvos.
"""
import os
import re
import subprocess
import sys
import tempfile


def run_as_tarvos(tarvos, arguments, **kwargs):
    """Runs the command as `tarvos` from PATH, so that its usage lines name
    the command and not the folder it was built in."""
    folder = os.path.dirname(os.path.abspath(tarvos))
    env = dict(os.environ, PATH=folder + os.pathsep + os.environ["PATH"], COLUMNS="100")
    return subprocess.run(arguments, check=True, env=env, **kwargs)


def help_of(tarvos, *command):
    return run_as_tarvos(tarvos, ["tarvos", *command, "--help"], capture_output=True, text=True).stdout


def section(text, title):
    """The lines of one section ("Options:", "Subcommands:") of a help text."""
    lines, inside = [], False
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            inside = line == title
        elif inside and line.strip():
            lines.append(line)
    return lines


def commands_of(main_help):
    return [line.split()[0] for line in section(main_help, "Subcommands:") if re.match(r"^  \S", line)]


def options_of(help_text):
    """(names, takes_value, choices) of every option a help text lists."""
    options = []
    for line in section(help_text, "Options:"):
        if not re.match(r"^  -", line):
            continue  # a description carried to the next line
        first_column = re.split(r"\s{2,}", line.strip())[0]
        spelling, _, kind = first_column.partition(" ")
        names = [n for n in spelling.split(",") if n.startswith("--")]
        kind = re.sub(r"\b(Excludes|Needs):.*", "", kind).replace("REQUIRED", "").strip()
        choices = re.search(r"\{([^}]*)\}", kind)
        options.append((names, bool(kind), choices.group(1).split(",") if choices else []))
    return options


def completion_script(tarvos):
    main_help = help_of(tarvos)
    commands = commands_of(main_help)
    cases = []
    for command in [""] + commands:
        options = options_of(help_of(tarvos, command) if command else main_help)
        words = " ".join(n for names, _, _ in options for n in names)
        valued = [n for names, takes, _ in options if takes for n in names]
        choices = [(n, c) for names, _, c in options if c for n in names]
        choice_cases = "".join(f'        {n}) COMPREPLY=($(compgen -W "{" ".join(c)}" -- "$cur")); return ;;\n'
                               for n, c in choices)
        cases.append(
            f'    "{command}")\n'
            f'      options="{words}"\n'
            f'      valued="{" ".join(valued)}"\n'
            f'      case "$prev" in\n{choice_cases}      esac\n'
            f'      ;;\n')
    return f"""# bash completion for tarvos: its commands, their options and the values
# of options with a fixed set; files elsewhere.  Made from `tarvos --help`.
_tarvos() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD-1]}}
  local command="" options valued i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${{COMP_WORDS[i]}}" in
      {"|".join(commands)}) command=${{COMP_WORDS[i]}}; break ;;
    esac
  done
  case "$command" in
{"".join(cases)}  esac
  if [[ " $valued " == *" $prev "* ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  elif [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ -z "$command" ]]; then
    COMPREPLY=($(compgen -W "{" ".join(commands)}" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}}
complete -o filenames -F _tarvos tarvos
"""


def roff(text):
    return text.replace("\\", "\\e").replace("\n.", "\n\\&.").replace("\n'", "\n\\&'")


def manual_page(tarvos, version, out):
    commands = commands_of(help_of(tarvos))
    with tempfile.NamedTemporaryFile("w", suffix=".h2m", delete=False) as include:
        include.write("[COMMANDS]\n")
        for command in commands:
            include.write(f".SS tarvos {command}\n.nf\n{roff(help_of(tarvos, command))}.fi\n")
        include.write("[FILES]\n.TP\n.I LIBDIR/tarvos/1/libtarvos.so\n"
                      "the link to the current release of the deduction module (libtarvos.so.RELEASE beside it), "
                      "found relative to the command; --module or TARVOS_MODULE loads another\n")
    try:
        run_as_tarvos(tarvos, ["help2man", "--no-info", f"--version-string={version}",
                        "--name=the loan deductions of a payroll period", f"--include={include.name}",
                               "--output", out, "tarvos"])
    finally:
        os.unlink(include.name)


def main():
    tarvos, version, out_dir = sys.argv[1:]
    os.makedirs(os.path.join(out_dir, "man", "man1"), exist_ok=True)
    os.makedirs(os.path.join(out_dir, "completion"), exist_ok=True)
    manual_page(tarvos, version, os.path.join(out_dir, "man", "man1", "tarvos.1"))
    with open(os.path.join(out_dir, "completion", "tarvos"), "w") as f:
        f.write(completion_script(tarvos))


if __name__ == "__main__":
    main()
