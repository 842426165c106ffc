#!/usr/bin/env python3
"""Runs the examples of a document: its ```console blocks become one cram session.

    doc_examples.py DOCUMENT.md SESSION.t [--run] [--update]

In a ```console block a line starting with "$ " is a command (a line ending in
a backslash continues it on the next line), every other line is what the
command prints, standard error and standard output together, and a last line
"[N]" is its exit status when that is not 0. Blank lines right before a
command only separate; at the end of a block they are output. The blocks of one document run
in order in one shell session, in a fresh directory, so a file written in one
block is there in the next.

What differs from run to run (times, dates, sequence numbers, tokens, ports,
durations, and folders: /home/you/orndal stands for the top of the source tree) is masked in the expected lines: each such field
becomes a pattern of its kind and the line a cram (re) line. The documents
stay as a reader sees them.

The session starts in a fresh folder that looks like the top of the source
tree after a build: build/default (its bin first on PATH), tools and examples
lead to the build's and the source tree's folders, named by ORNDAL_BUILD_DIR
and ORNDAL_SOURCE_DIR.

A command that ends with "&" runs in the background: its output goes to the
file it names with ">" or, without one, to a file of its own (a reader sees it
on the terminal), and the session goes on once that output has its first line
(dl205sim's serving line, serve's address): waiting for a line, not for a
time. A background command that ends before, such as a simulator whose address
is taken, shows its messages in the session, which then fails. At the end of the session every
background job still running is stopped by its PID.

With --run, the session is run with cram3 right after it is written. With
--update as well, the document's expected output is replaced by what the
commands printed, where that differs (times and the like that matched stay as
the document had them): for a change of behaviour, to be read before it is
committed.
"""
import codecs
import os
import re
import subprocess
import sys
from pathlib import Path

INDENT = "  "

# (pattern of a field, pattern that matches any field of its kind), in order.
MASKS = [
    # 2026-12-12T22:22:52.470Z
    (r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"),
    # 22:22:48.029 and 22:35:22.218172
    (r"\b\d\d:\d\d:\d\d\.\d{3}(?:\d{3})?\b", None),
    # the build's date and time: "compiled on Dec 12 2026 at 21:58:50"
    (r"compiled on [A-Z][a-z]{2} [ \d]\d \d{4} at \d\d:\d\d:\d\d",
     r"compiled\ on\ [A-Z][a-z]{2}\ [\ \d]\d\ \d{4}\ at\ \d\d:\d\d:\d\d"),
    # sequence numbers: seq 0xAABA0E60, seq 5e2a9c01, Sequence: 0xf3d38415
    (r"(?<=seq )(?:0x)?[0-9A-Fa-f]{8}\b", r"(?:0x)?[0-9A-Fa-f]{8}"),
    (r"(?<=Sequence: )0x[0-9a-f]{8}\b", r"0x[0-9a-f]{8}"),
    (r"(?<=hei\.sequence == )0x[0-9a-f]{8}\b", r"0x[0-9a-f]{8}"),
    # ... and in a datagram's bytes: "0000  48 43 01 00 60 0E BA AA 31 ..."
    (r"(?<=0000  48 43 01 [0-9A-F]{2} )[0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2}\b",
     r"[0-9A-F]{2}\ [0-9A-F]{2}\ [0-9A-F]{2}\ [0-9A-F]{2}"),
    # serve's token, made for each run
    (r"(?<=token=)[0-9a-f]{32}\b", r"[0-9a-f]{32}"),
    # a port the system chose
    (r"(?<=Src Port: )\d+", r"\d+"),
    # how long something took: 3.04 ms, 12 ms; 0.070 and 6765.714 (ms), 0.052540 (s)
    (r"(?<![\d.])\d+(?:\.\d+)? ms\b", r"\d+(?:\.\d+)?\ ms"),
    (r"(?<![\d.])\d+\.(?:\d{6}|\d{3})(?![\d.])", r"\d+\.\d+"),
    # the reader's folders: /home/you/orndal is the top of the source tree
    (r"/home/you/(?:[\w.+-]+/)*", r"/\S*/"),
]


def mask_pattern(field):
    """The pattern that matches any field of the kind of `field`, kept to its shape."""
    return re.sub(r"\d", r"\\d", re.escape(field))


def cram_escaped(line):
    """The line as cram shows output that is not plain ASCII: \\xNN for each such byte, then " (esc)"."""
    data = line.encode("utf-8")
    if all(32 <= byte < 127 for byte in data):
        return line
    return "".join("\\\\" if byte == 92 else chr(byte) if 32 <= byte < 127 else f"\\x{byte:02x}"
                   for byte in data) + " (esc)"


def cram_unescaped(line):
    if not line.endswith(" (esc)"):
        return line
    return codecs.escape_decode(line[:-len(" (esc)")].encode("ascii"))[0].decode("utf-8")


def to_expected(line):
    """The line as cram expects it: as it is, or a (re) line with its variable fields masked."""
    line = cram_escaped(line)
    pieces = []
    position = 0
    found = []
    for pattern, replacement in MASKS:
        for match in re.finditer(pattern, line):
            if any(match.start() < end and start < match.end() for start, end, _ in found):
                continue
            found.append((match.start(), match.end(),
                          replacement if replacement is not None else mask_pattern(match.group(0))))
    if not found:
        if line.endswith(" (re)") or line.endswith(" (glob)"):
            return re.escape(line) + " (re)"
        return line
    found.sort()
    for start, end, replacement in found:
        pieces.append(re.escape(line[position:start]))
        pieces.append(replacement)
        position = end
    pieces.append(re.escape(line[position:]))
    # A masked field may be wider or narrower than the one shown: let the
    # padding of the columns follow.
    return re.sub(r"(?:\\ ){2,}", " +", "".join(pieces)) + " (re)"


def expected_lines(output):
    """A command's output as cram expects it. Where a field is masked, the widths
    of a table's columns may follow it: then every line of the output that pads
    with blanks matches any padding."""
    expected = [to_expected(line) for line in output]
    if any(line.endswith(" (re)") for line in expected):
        expected = [re.sub(r"(?:\\ ){2,}", " +", re.escape(cram_escaped(line))) + " (re)"
                    if not pattern.endswith(" (re)") and "  " in line else pattern
                    for line, pattern in zip(output, expected)]
    return expected


def console_blocks(lines):
    """(index of the first line, indent, lines without it) of each ```console block."""
    blocks = []
    index = 0
    while index < len(lines):
        if lines[index].strip() == "```console":
            start = index + 1
            end = start
            while end < len(lines) and lines[end].strip() != "```":
                end += 1
            if end == len(lines):
                raise SystemExit(f"line {index + 1}: a ```console block without its end")
            indent = lines[index][:len(lines[index]) - len(lines[index].lstrip())]
            blocks.append((start, indent, [line[len(indent):] if line.startswith(indent) else line.lstrip()
                                           for line in lines[start:end]]))
            index = end
        index += 1
    return blocks


def commands(block_start, lines):
    """Each command of a block: its line number, its lines, the expected lines, the
    exit status, and where its output lies in the document (first index, end index)."""
    result = []
    index = 0
    while index < len(lines):
        line = lines[index]
        if not line.startswith("$ "):
            if line.strip():
                raise SystemExit(f"line {block_start + index + 1}: output before the block's first command")
            index += 1
            continue
        number = block_start + index + 1
        command = [line[2:]]
        while command[-1].endswith("\\") and index + 1 < len(lines):
            index += 1
            command.append(lines[index])
        index += 1
        first = index
        output = []
        while index < len(lines) and not lines[index].startswith("$ "):
            output.append(lines[index])
            index += 1
        if index < len(lines):
            while output and not output[-1].strip():
                output.pop()
        span = (block_start + first, block_start + first + len(output))
        status = 0
        if output and re.fullmatch(r"\[\d+\]", output[-1]):
            status = int(output.pop()[1:-1])
        result.append((number, command, output, status, span))
    return result


def background(command, serial):
    """The lines that start a background command and wait for its first line of output.

    Its output never reaches the session (cram would wait for it to end): what
    it prints goes to the file its ">" names, or to a file of its own. Should
    it end before that first line, its standard error shows in the session."""
    text = "\n".join(command)[:-1].rstrip()
    redirect = re.search(r"(?<![2&])>\s*(\S+)", text)
    if redirect:
        out = redirect.group(1)
    else:
        out = f".background-{serial}.out"
        text += f" > {out}"
    err = f".background-{serial}.err"
    if not re.search(r"2>", text):
        text += f" 2> {err}"
    lines = (text + " &").split("\n")
    wait = (f"until grep -q . {out} 2>/dev/null || ! kill -0 $! 2>/dev/null; do sleep 0.05; done; "
            f"kill -0 $! 2>/dev/null || cat {err} {out} 2>/dev/null")
    return lines, wait


def session(document, lines):
    """The cram session of a document, and for each of its commands the document's
    command it runs (None for the session's own)."""
    out = [f"The examples of {document}, made from its ```console blocks by tests/docs/doc_examples.py.",
           "Edit the document, not this file.", "",
           "The folder looks like the top of the source tree after a build:"]
    shown = []

    def run(command, output=(), status=0, source=None):
        out.append(f"{INDENT}$ {command[0]}")
        out.extend(f"{INDENT}> {line}" for line in command[1:])
        out.extend(INDENT + line for line in expected_lines(output))
        if status:
            out.append(f"{INDENT}[{status}]")
        shown.append(source)

    run(["trap 'kill $(jobs -p) 2>/dev/null' EXIT"])
    run(['mkdir build && ln -s "$ORNDAL_BUILD_DIR" build/default'])
    run(['ln -s "$ORNDAL_SOURCE_DIR/tools" tools && ln -s "$ORNDAL_SOURCE_DIR/examples" examples'])
    run(['export PATH="$PWD/build/default/bin:$PATH"'])
    serial = 0
    for block_start, indent, block in console_blocks(lines):
        out.append("")
        out.append(f"{document}, line {block_start + 1}:")
        for entry in commands(block_start, block):
            number, command, output, status, span = entry
            wait = None
            if command[-1].rstrip().endswith("&") and not command[-1].rstrip().endswith("&&"):
                serial += 1
                command, wait = background(command, serial)
            run(command, output, status, (indent, entry))
            if wait:
                run([wait])
    out.append("")
    out.append("Background jobs still running end here.")
    run(['for job in $(jobs -p); do kill "$job"; done; wait'])
    return "\n".join(out) + "\n", shown


def session_outputs(text):
    """The output lines of each command of a cram session (or of its .err file)."""
    outputs = []
    for line in text.split("\n"):
        if line.startswith(INDENT + "$ "):
            outputs.append([])
        elif line.startswith(INDENT + "> "):
            continue
        elif line.startswith(INDENT) and outputs:
            outputs[-1].append(line[len(INDENT):])
    return outputs


def update(lines, shown, err_text):
    """The document with each command's output as the run printed it; a line that
    matched keeps the document's text (its times and the like stay as they were)."""
    replacements = []
    for entry, actual in zip(shown, session_outputs(err_text)):
        if entry is None:
            continue
        indent, (number, command, output, status, span) = entry
        expected = expected_lines(output)
        new = []
        for line in actual:
            matched = False
            for shown_line, pattern in zip(output, expected):
                if line == pattern or (pattern.endswith(" (re)") and re.fullmatch(pattern[:-5], line)):
                    line = shown_line
                    matched = True
                    break
            if not matched:
                line = cram_unescaped(line)
            new.append(indent + line if line else line)
        replacements.append((span, new))
    for (first, end), new in reversed(replacements):
        lines[first:end] = new
    return lines


def main(argv):
    options = [a for a in argv if a.startswith("--")]
    paths = [a for a in argv if not a.startswith("--")]
    if len(paths) != 2 or not set(options) <= {"--run", "--update"}:
        raise SystemExit(__doc__)
    document, target = Path(paths[0]), Path(paths[1])
    source = Path(os.environ.get("ORNDAL_SOURCE_DIR", document.parent))
    name = os.path.relpath(document, source)
    lines = document.read_text().split("\n")
    text, shown = session(name, lines)
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(text)
    err = Path(str(target) + ".err")
    if err.exists():
        err.unlink()
    if not options:
        return 0
    try:
        result = subprocess.call(["cram3", "--shell=/bin/bash", "--indent=2", str(target)])
    except FileNotFoundError:
        print("doc_examples.py: cram3 is missing (Debian's python3-cram)", file=sys.stderr)
        return 1
    if "--update" in options and err.exists():
        document.write_text("\n".join(update(lines, shown, err.read_text())))
        print(f"doc_examples.py: {document} now shows what the commands printed; check the difference")
    return result


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
