#!/usr/bin/env python3
"""Makes the manual of tarvos and its bash and zsh completions, so that none
drifts from the command line it describes.

    help_pages.py TARVOS VERSION DATE MANUAL_DIR OUT_DIR

The manual is one page per command, tarvos-COMMAND(1), tarvos(1) for the
whole and tarvos(5) for the payroll database and the files of a run.  Each
page's prose (DESCRIPTION, EXIT STATUS, ENVIRONMENT, FILES, EXAMPLES, SEE
ALSO) is MANUAL_DIR/PAGE.SECTION.md, in a small part of Markdown (below);
its NAME, SYNOPSIS and OPTIONS are made from the command's own --help, and
its header carries DATE, the day VERSION was released.  The C interface has
a page per group of functions, PAGE.3 (tarvos_world(3), ...), written whole
in its source, and a page per other function its NAME lists that sends man
to it (.so).  Writes OUT_DIR/man/manN/PAGE.N and PAGE.N.gz (gzip -9n: the
same bytes at every build), OUT_DIR/completion/tarvos (bash) and
OUT_DIR/completion/_tarvos (zsh).
"""
import gzip
import os
import re
import shutil
import subprocess
import sys

from zsh_completion import zsh_completion_script


def run_as_tarvos(tarvos, arguments, **kwargs):
    """Runs the command as `tarvos` from PATH, so that its usage lines name
    the command and not the folder it was built in."""
    folder = os.path.dirname(os.path.abspath(tarvos))
    env = dict(os.environ, PATH=folder + os.pathsep + os.environ["PATH"], COLUMNS="100")
    return subprocess.run(arguments, check=True, env=env, **kwargs)


def help_of(tarvos, *command):
    return run_as_tarvos(tarvos, ["tarvos", *command, "--help"], capture_output=True, text=True).stdout


def section(text, title):
    """The lines of one section ("Options:", "Commands:") of a help text."""
    lines, inside = [], False
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            inside = line == title
        elif inside and line.strip():
            lines.append(line)
    return lines


def commands_of(main_help):
    return [line.split()[0] for line in section(main_help, "Commands:") if re.match(r"^  \S", line)]


def option_spelling(first_column):
    """(names, value) of an option's first column, `-q, --quiet` or
    `--on-ledger-error stop|continue`: its names, then the value it takes."""
    words = first_column.split()
    names = [w.rstrip(",") for w in words if w.startswith("-")]
    return names, " ".join(w for w in words if not w.startswith("-"))


def described_options(help_text):
    """(names, kind, choices, description) of every option a help text lists:
    every spelling (-o too), the kind of value ("" for none, without its
    REQUIRED, Excludes and Needs) and the values of a fixed set."""
    options = []
    for first_column, description in help_entries(help_text, "Options:"):
        names, value = option_spelling(first_column)
        options.append((names, value, value.split("|") if "|" in value else [], description))
    return options


def options_of(help_text):
    """(long names, takes_value, choices) of every option a help text lists."""
    return [([n for n in names if n.startswith("--")], bool(kind), choices)
            for names, kind, choices, _ in described_options(help_text)]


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
  elif [[ -z "$command" || "$command" == help ]]; then
    COMPREPLY=($(compgen -W "{" ".join(commands)}" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}}
complete -o filenames -F _tarvos tarvos
"""


def roff_text(text):
    """Escapes a line of text for roff: backslashes, minus signs, a dot or
    quote that would begin a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def inline(text):
    """`code` in bold, *words* in italics, PAGE(N) with the page name bold."""
    out = []
    for i, piece in enumerate(re.split(r"`([^`]*)`", text)):
        if i % 2:
            out.append("\\fB" + roff_text(piece) + "\\fR")
            continue
        piece = roff_text(piece)
        piece = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fR", piece)
        piece = re.sub(r"\*([^*\s][^*]*)\*", r"\\fI\1\\fR", piece)
        piece = re.sub(r"\b(tarvos(?:\\-[a-z]+|_[a-z_]+)?)\(([135])\)", r"\\fB\1\\fR(\2)", piece)
        out.append(piece)
    return "".join(out).replace("\\fR\\fB", "")


def markdown_to_roff(source):
    """The part of Markdown the manual is written in: `## SECTION`, `### sub`,
    paragraphs, `- ` list items, definitions (a term line, then lines that
    begin with `: `, as many as the term has paragraphs) and ``` blocks shown as
    they are."""
    out, lines, i = [], source.splitlines(), 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            i += 1
            out.append(".PP\n.RS 4\n.nf")
            while not lines[i].startswith("```"):
                out.append(roff_text(lines[i]))
                i += 1
            out.append(".fi\n.RE")
            i += 1
            continue
        if not line.strip():
            i += 1
            continue
        if line.startswith("## "):
            out.append(".SH " + line[3:].strip())
            i += 1
            continue
        if line.startswith("### "):
            out.append(".SS " + inline(line[4:].strip()))
            i += 1
            continue
        block = []
        while i < len(lines) and lines[i].strip() and not lines[i].startswith(("```", "#")):
            if block and lines[i].startswith("- "):
                break
            block.append(lines[i])
            i += 1
        if len(block) > 1 and block[1].startswith(": "):
            out.append(".TP\n" + inline(block[0]))
            paragraphs = [[]]
            for b in block[1:]:
                if b.startswith(": ") and paragraphs[-1]:
                    paragraphs.append([])
                paragraphs[-1].append(b[2:] if b.startswith(": ") else b)
            out.append("\n.IP\n".join(inline(" ".join(p).strip()) for p in paragraphs))
        elif block[0].startswith("- "):
            out.append(".IP \\(bu 2\n" + inline(" ".join(b.strip() for b in block)[2:]))
        else:
            out.append(".PP\n" + inline(" ".join(b.strip() for b in block)))
    return "\n".join(out) + "\n"


def help_entries(help_text, title):
    """(first column, description) of every entry of one section of a help."""
    entries, inside = [], False
    for line in help_text.splitlines():
        if re.match(r"^\S.*:$", line):
            inside = line == title
            continue
        if not line.strip() or not inside:
            continue
        if not line.startswith(" "):
            inside = False  # the footer
        elif re.match(r"^  \S", line):
            first, _, description = line.strip().partition("  ")
            entries.append([first.strip(), description.strip()])
        elif entries:
            entries[-1][1] = (entries[-1][1] + " " + line.strip()).strip()
    return entries


def option_term(first_column):
    """`-h, --help`, `--period ID` and `DB` as the term of an option: names
    in bold, the value in italics."""
    names, value = option_spelling(first_column)
    bold = ", ".join("\\fB" + roff_text(name) + "\\fR" for name in names)
    italic = "\\fI" + roff_text(value) + "\\fR" if value else ""
    return " ".join(t for t in (bold, italic) if t)


def options_section(help_text):
    out = [".SH OPTIONS"]
    for title in ("Arguments:", "Options:"):
        for first, description in help_entries(help_text, title):
            out.append(".TP\n" + option_term(first) + "\n" + roff_text(description))
    return "\n".join(out) + "\n"


def synopsis_section(help_text, command):
    """The usage line of the help, which spells out the options a command
    requires: options in bold, the rest in italics."""
    usage = re.search(r"^Usage: (.*)$", help_text, re.M).group(1).split()
    words = []
    for word in usage[1 + bool(command):]:
        bare = word.strip("[]")
        shown = ("\\fB" if bare.startswith("-") else "\\fI") + roff_text(bare) + "\\fR"
        words.append("[" + shown + "]" if word.startswith("[") else shown)
    if not command:
        words.append("[\\fIARGUMENTS\\fR]")
    name = "tarvos " + command if command else "tarvos"
    return ".SH SYNOPSIS\n.B " + name + "\n" + " ".join(words) + "\n"


def commands_section(main_help):
    out = [".SH COMMANDS"]
    for command, description in help_entries(main_help, "Commands:"):
        out.append(".TP\n\\fBtarvos\\-" + command + "\\fR(1)\n" + roff_text(description))
    return "\n".join(out) + "\n"


def split_sections(roff):
    """The page's roff cut before every .SH: [(title, text)]."""
    parts = re.split(r"^(?=\.SH )", roff, flags=re.M)
    return [(re.match(r"\.SH (.*)", p).group(1), p) for p in parts if p.startswith(".SH ")]


def manual_page(tarvos, version, date, source_file):
    """The roff of one page: its source's sections, with NAME, SYNOPSIS and
    OPTIONS (and for tarvos(1) COMMANDS) made from --help."""
    page, section_number = os.path.basename(source_file).rsplit(".", 2)[:2]
    with open(source_file, encoding="utf-8") as f:
        source = f.read()
    sections = split_sections(markdown_to_roff(source))
    titles = [t for t, _ in sections]
    made = {}
    if section_number == "1":
        command = page[len("tarvos-"):] if page != "tarvos" else ""
        help_text = help_of(tarvos, command) if command else help_of(tarvos)
        summary = help_text.splitlines()[0]
        if not command:
            summary = summary.partition(": ")[2]
        made["NAME"] = ".SH NAME\n" + roff_text(page) + " \\- " + roff_text(summary) + "\n"
        made["SYNOPSIS"] = synopsis_section(help_text, command)
        made["OPTIONS"] = options_section(help_text)
        if not command:
            made["COMMANDS"] = commands_section(help_text)
    order = ["NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS"]
    body = dict(sections)
    text = []
    for title in order:
        if title in made:
            text.append(made[title])
        elif title in body:
            text.append(body[title])
    text += [body[t] for t in titles if t not in order]
    header = f'.TH "{page.upper()}" "{section_number}" "{date}" "tarvos {version}" "tarvos manual"\n'
    return page, section_number, header + "".join(text)


def names_of(source_file):
    """The functions a page of the C interface covers: the names of its NAME
    line, before its " - "."""
    with open(source_file, encoding="utf-8") as f:
        name_line = re.search(r"^## NAME\n\n(.*) - ", f.read(), re.M).group(1)
    return [name.strip() for name in name_line.split(",")]


def write_page(folder, file_name, roff):
    target = os.path.join(folder, file_name)
    with open(target, "w", encoding="utf-8") as f:
        f.write(roff)
    with open(target + ".gz", "wb") as f:
        f.write(gzip.compress(roff.encode("utf-8"), compresslevel=9, mtime=0))


def write_manual(tarvos, version, date, manual_dir, out_dir):
    shutil.rmtree(os.path.join(out_dir, "man"), ignore_errors=True)  # no page of a function since renamed
    for name in sorted(os.listdir(manual_dir)):
        if not name.endswith(".md"):
            continue
        page, number, roff = manual_page(tarvos, version, date, os.path.join(manual_dir, name))
        folder = os.path.join(out_dir, "man", "man" + number)
        os.makedirs(folder, exist_ok=True)
        write_page(folder, f"{page}.{number}", roff)
        if number == "3":
            for function in names_of(os.path.join(manual_dir, name)):
                if function != page:
                    write_page(folder, f"{function}.3", f".so man3/{page}.3\n")


def zsh_completion(tarvos):
    main_help = help_of(tarvos)
    commands = help_entries(main_help, "Commands:")
    helps = {name: help_of(tarvos, name) for name, _ in commands}
    return zsh_completion_script(
        commands, described_options(main_help),
        {name: (help_entries(text, "Arguments:"), described_options(text)) for name, text in helps.items()})


def main():
    tarvos, version, date, manual_dir, out_dir = sys.argv[1:]
    write_manual(tarvos, version, date, manual_dir, out_dir)
    os.makedirs(os.path.join(out_dir, "completion"), exist_ok=True)
    with open(os.path.join(out_dir, "completion", "tarvos"), "w") as f:
        f.write(completion_script(tarvos))
    with open(os.path.join(out_dir, "completion", "_tarvos"), "w") as f:
        f.write(zsh_completion(tarvos))


if __name__ == "__main__":
    main()
