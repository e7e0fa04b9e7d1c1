#!/usr/bin/env python3
"""Makes the manual pages and the bash completions from the programs' own help.

The help texts are the one list of what the programs take: `nadro --help`
(its option table) and `zqs help` with `zqs help COMMAND` (the command
registry). Whatever they list, the manuals and the completions list too, so
a new option or command needs no edit here.

  from_help.py manual nadro PROGRAM INCLUDE.h2m OUT.1
  from_help.py manual zqs PROGRAM INCLUDE.h2m OUT.1
  from_help.py completion nadro PROGRAM OUT
  from_help.py completion zqs PROGRAM OUT
  from_help.py options nadro|zqs PROGRAM   (what the manual must hold, one a line)
"""

import os
import re
import subprocess
import sys
import tempfile

# The one-line descriptions of the NAME sections.
NAMES = {
    "nadro": "walk through an interactive 3-D scene saved as a ZQS file",
    "zqs": "tools for ZQS scene files",
}


def run(program, *arguments):
    """The standard output of the program (which must end cleanly)."""
    environment = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    return subprocess.run([program, *arguments], check=True, capture_output=True, text=True,
                          env=environment).stdout


# ---- What the help texts list ----------------------------------------------------

OPTION_LINE = re.compile(r"^  (-[-\w]+)((?:, -[-\w]+)*)((?: [^ ].*?)?)(?:\s{2,}|$)")


def options_of(help_text):
    """(option names, value words) of the lines of an option table:
    "  --frames N   what" gives (["--frames"], "N")."""
    found = []
    for line in help_text.splitlines():
        match = OPTION_LINE.match(line)
        if not match:
            continue
        names = [match.group(1)] + re.findall(r"-[-\w]+", match.group(2))
        found.append((names, match.group(3).strip()))
    return found


def zqs_commands(program):
    """(name, arguments) of every command that `zqs help` lists."""
    commands = []
    listing = False
    for line in run(program, "help").splitlines():
        if line.strip().lower() == "commands:":
            listing = True
            continue
        if listing and not line.strip():
            break
        if listing:
            usage = re.split(r"\s{3,}", line.strip())[0]
            words = usage.split(" ", 2)
            commands.append((words[1], words[2] if len(words) > 2 else ""))
    if not commands:
        sys.exit("from_help.py: zqs help lists no command")
    return commands


def must_hold(kind, program):
    """Every name a reader looks up in the manual: the options of nadro, or
    each zqs command ("zqs import") and the options of its help."""
    if kind == "nadro":
        return [name for names, _ in options_of(run(program, "--help")) for name in names]
    names = []
    for command, _ in zqs_commands(program):
        names.append("zqs " + command)
        names += [n for option_names, _ in options_of(run(program, "help", command)) for n in option_names]
    return names


# ---- Manual pages ----------------------------------------------------------------


def roff_text(text):
    """Plain text as roff lines that show exactly that text."""
    lines = []
    for line in text.splitlines():
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def zqs_command_sections(program):
    """The COMMANDS section: each command's whole help, as the program prints it."""
    parts = ["[COMMANDS]"]
    for command, _ in zqs_commands(program):
        parts += [".SS \"zqs %s\"" % command, ".nf", roff_text(run(program, "help", command).rstrip("\n")), ".fi"]
    return "\n".join(parts) + "\n"


def manual(kind, program, include, out):
    with open(include, encoding="utf-8") as stream:
        included = stream.read()
    if kind == "zqs":
        included = zqs_command_sections(program) + "\n" + included
    with tempfile.TemporaryDirectory() as work:
        include_file = os.path.join(work, kind + ".h2m")
        with open(include_file, "w", encoding="utf-8") as stream:
            stream.write(included)
        help_option = "--help" if kind == "nadro" else "help"
        page = subprocess.run(
            ["help2man", "--no-info", "--no-discard-stderr", "--help-option=" + help_option,
             "--name=" + NAMES[kind], "--section=1", "--include=" + include_file, program],
            check=True, capture_output=True, text=True,
            env=dict(os.environ, SDL_VIDEODRIVER="offscreen")).stdout
    # The help's own "Exit codes:" table is the page's EXIT STATUS section.
    page = page.replace('.SS "Exit codes:"', ".SH \"EXIT STATUS\"")
    # The page names the program, not the folder it was built in.
    page = page.replace(program, kind)
    write_whole(out, page)


# ---- Bash completions ------------------------------------------------------------


def value_words(value):
    """What completes the value of an option or argument, from the word the
    help gives it: files by their ending, folders, a choice of words."""
    if not value:
        return None
    word = value.split()[0]
    if re.fullmatch(r"[a-z]+(\|[a-z]+)+", word):
        return "words:" + " ".join(word.split("|"))
    # "FILE.txt|demo": files of that ending, or the words beside them.
    if "|" in word:
        choices = word.split("|")
        words = [choice for choice in choices if re.fullmatch(r"[a-z]+", choice)]
        files = [value_words(choice) for choice in choices if choice not in words]
        return ";".join(files + (["words:" + " ".join(words)] if words else []))
    endings = re.findall(r"\.(\w+)", word)
    if word in ("DIR",):
        return "dirs"
    if endings:
        return "files:" + " ".join(endings)
    if word in ("FILE", "MODEL", "OUT"):
        return "files:"
    if word in ("SCENE",):
        return "files:zqs"
    return "none"


COMPLETION_HELPERS = r'''
# Files with one of the endings (any letter case; all files without
# endings), and folders to go into.
_nadro_files() {
  local word=$1; shift
  local IFS=$'\n' file ending
  local -a found=()
  for file in $(compgen -f -- "$word"); do
    if [ -d "$file" ]; then found+=("$file/"); continue; fi
    if [ $# -eq 0 ]; then found+=("$file"); continue; fi
    for ending in "$@"; do
      shopt -s nocasematch
      [[ $file == *."$ending" ]] && found+=("$file")
      shopt -u nocasematch
    done
  done
  COMPREPLY=("${found[@]}")
  compopt -o nospace -o filenames 2>/dev/null
}

# Completes word by a rule: "files:ENDINGS", "dirs", "words:WORDS" or "none",
# or several of them joined by ";".
_nadro_complete_by() {
  local rule=$1 word=$2
  if [[ $rule == *";"* ]]; then
    local part all=()
    local IFS=';'
    for part in $rule; do
      IFS=$' \t\n' _nadro_complete_by "$part" "$word"
      all+=("${COMPREPLY[@]}")
    done
    COMPREPLY=("${all[@]}")
    return
  fi
  case $rule in
    files:*) local endings=${rule#files:}; _nadro_files "$word" $endings ;;
    dirs) local IFS=$'\n'; COMPREPLY=($(compgen -d -S / -- "$word")); compopt -o nospace -o filenames 2>/dev/null ;;
    words:*) COMPREPLY=($(compgen -W "${rule#words:}" -- "$word")) ;;
    *) COMPREPLY=() ;;
  esac
}
'''


def case_arms(pairs):
    """Bash case arms "  --frames) rule=none ;;" for (names, rule)."""
    return "\n".join("    %s) rule='%s' ;;" % ("|".join(names), rule) for names, rule in pairs)


def nadro_completion(program):
    options = options_of(run(program, "--help"))
    names = " ".join(name for option_names, _ in options for name in option_names)
    valued = [(names_, value_words(value)) for names_, value in options if value]
    # --thumbnail SIZE SCENE OUT.png: its value words, one after another.
    multi = {names_[0]: [value_words(word) for word in value.split()]
             for names_, value in options if len(value.split()) > 1}
    multi_arms = "\n".join(
        "    %s) rules=(%s) ;;" % (name, " ".join("'%s'" % r for r in rules)) for name, rules in multi.items())
    return f'''# bash completion for nadro, made from nadro --help when nadro was built.
{COMPLETION_HELPERS}
_nadro() {{
  local word=${{COMP_WORDS[COMP_CWORD]}}
  local rule='' i rules=()
  # An option of several values (--thumbnail SIZE SCENE OUT.png) a few words back.
  for ((i = COMP_CWORD - 1; i > 0 && i >= COMP_CWORD - 3; i--)); do
    case ${{COMP_WORDS[i]}} in
{multi_arms}
      *) continue ;;
    esac
    local place=$((COMP_CWORD - i - 1))
    [ "$place" -lt "${{#rules[@]}}" ] && rule=${{rules[$place]}}
    break
  done
  if [ -z "$rule" ]; then
    case ${{COMP_WORDS[COMP_CWORD-1]}} in
{case_arms(valued)}
    esac
  fi
  if [ -n "$rule" ]; then
    _nadro_complete_by "$rule" "$word"
  elif [[ $word == -* ]]; then
    COMPREPLY=($(compgen -W "{names}" -- "$word"))
  else
    _nadro_complete_by 'files:zqs' "$word"
  fi
}}
complete -F _nadro nadro
'''


def zqs_completion(program):
    commands = zqs_commands(program)
    command_names = " ".join(name for name, _ in commands)
    arms = []
    for name, arguments in commands:
        options = options_of(run(program, "help", name))
        # The usage line's options ("-o SCENE.zqs") count as well as the table's.
        usage_options = re.findall(r"(-[-\w]+) ([A-Z][\w.|]*)", arguments)
        valued = {}
        for option, value in usage_options:
            valued[option] = value_words(value)
        for option_names, value in options:
            if value:
                for option in option_names:
                    valued.setdefault(option, value_words(value))
        names = sorted({n for option_names, _ in options for n in option_names} | set(valued))
        # The arguments that are no options, in order: MODEL, SCENE, DIR.
        stripped = re.sub(r"\[[^]]*\]|(-[-\w]+) [A-Z][\w.|]*", " ", arguments)
        positional = [value_words(word) for word in stripped.split()]
        value_arms = "\n".join("        %s) rule='%s' ;;" % (option, rule) for option, rule in valued.items())
        arms.append(f'''    {name})
      case $previous in
{value_arms}
      esac
      if [ -z "$rule" ] && [[ $word != -* ]]; then
        local -a positional=({" ".join("'%s'" % p for p in positional)})
        rule=${{positional[$given]:-none}}
      fi
      options="{" ".join(names)}" ;;''')
    arms_text = "\n".join(arms)
    return f'''# bash completion for zqs, made from zqs help when zqs was built.
{COMPLETION_HELPERS}
_zqs() {{
  local word=${{COMP_WORDS[COMP_CWORD]}} previous=${{COMP_WORDS[COMP_CWORD-1]}}
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "{command_names} help --help --version" -- "$word"))
    return
  fi
  local command=${{COMP_WORDS[1]}}
  if [ "$command" = help ]; then
    [ "$COMP_CWORD" -eq 2 ] && COMPREPLY=($(compgen -W "{command_names}" -- "$word"))
    return
  fi
  # How many arguments that are no options stand before the word.
  local given=0 i
  for ((i = 2; i < COMP_CWORD; i++)); do
    case ${{COMP_WORDS[i]}} in
      -*) case " $_zqs_valued " in *" ${{COMP_WORDS[i]}} "*) ((i++)) ;; esac ;;
      *) ((given++)) ;;
    esac
  done
  local rule='' options=''
  case $command in
{arms_text}
    *) return ;;
  esac
  if [ -n "$rule" ]; then
    _nadro_complete_by "$rule" "$word"
  elif [[ $word == -* ]]; then
    COMPREPLY=($(compgen -W "$options --help" -- "$word"))
  fi
}}
_zqs_valued="{" ".join(sorted(valued_options_of_all(program, commands)))}"
complete -F _zqs zqs
'''


def valued_options_of_all(program, commands):
    """Every zqs option that takes a value, so that its value is not counted
    as an argument."""
    valued = set()
    for name, arguments in commands:
        valued.update(option for option, _ in re.findall(r"(-[-\w]+) ([A-Z][\w.|]*)", arguments))
        for option_names, value in options_of(run(program, "help", name)):
            if value:
                valued.update(option_names)
    return valued


def write_whole(path, text):
    """Writes text to path under a temporary name first, then renames it."""
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8") as stream:
        stream.write(text)
    os.replace(temporary, path)


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "manual" and arguments[1] in NAMES and len(arguments) == 5:
        manual(arguments[1], arguments[2], arguments[3], arguments[4])
    elif len(arguments) == 4 and arguments[0] == "completion" and arguments[1] in NAMES:
        make = nadro_completion if arguments[1] == "nadro" else zqs_completion
        write_whole(arguments[3], make(arguments[2]))
    elif len(arguments) == 3 and arguments[0] == "options" and arguments[1] in NAMES:
        print("\n".join(must_hold(arguments[1], arguments[2])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
