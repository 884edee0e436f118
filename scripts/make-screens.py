#!/usr/bin/env python3
"""Draws the sample node's screen files (VELMORAN.ANS, HANGUP.ANS and the
lamer manager's screens) as ANSI art in code page 437 with CR LF line ends.

    scripts/make-screens.py [OUTPUT_DIR]     (default: examples/node)
    scripts/make-screens.py --check DIR      the screens in DIR are the ones
                                             made here, and pass the checks
    scripts/make-screens.py --passed-example FILE
                                   the check screen as a passed caller sees it

Each screen is built from runs of (foreground, background, text) in PC
colour numbers; the text is written with Unicode box-drawing characters and
encoded to code page 437 on the way out. Every screen begins with a clear
(ESC [0m ESC [2J ESC [H), which every ANSI terminal honours: a form feed is
a line feed to most of today's. Before a file is written, the script plays
it onto an 80 x 23 grid the way the door types it (line by line, each line
followed by CR LF) and checks that it begins with the clear, that every
cell the program writes into is left free of labels and that no line
reaches column 80. The check screen's cells are the program's own table,
read from app/frame/status_panel.h: the script stops when it cannot read
every row of it.
"""

import os
import re
import sys

ESC = "\x1b"
CLEAR = ESC + "[0m" + ESC + "[2J" + ESC + "[H"
WIDTH = 79                      # a visible line never reaches column 80
ROWS = 23                       # the caller's window

# PC colour number (0-7) -> ANSI colour digit
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(fg, bg):
    parts = ["0"]
    if fg >= 8:
        parts.append("1")
    parts.append("3%d" % ANSI_OF_PC[fg & 7])
    parts.append("4%d" % ANSI_OF_PC[bg & 7])
    return ESC + "[" + ";".join(parts) + "m"


class Screen:
    """A screen file in the making: a list of lines, each a list of runs."""

    def __init__(self, name):
        self.name = name
        self.lines = []

    def line(self, *runs):
        self.lines.append([r for r in runs if r[2]])
        return self

    def encode(self):
        out = [CLEAR]
        attr = None
        for i, runs in enumerate(self.lines):
            text = ""
            for fg, bg, t in runs:
                if (fg, bg) != attr:
                    text += sgr(fg, bg)
                    attr = (fg, bg)
                text += t
            if i == len(self.lines) - 1:
                text += ESC + "[0m"
            out.append(text + "\r\n")
        return "".join(out).encode("cp437")


def run(fg, bg, text):
    return (fg, bg, text)


def pad(runs, width=WIDTH, fg=7, bg=0):
    """Fills a line with blanks up to `width` columns."""
    used = sum(len(t) for _, _, t in runs)
    if used < width:
        runs = list(runs) + [run(fg, bg, " " * (width - used))]
    return runs


def centred(text, width):
    left = (width - len(text)) // 2
    return " " * left + text + " " * (width - len(text) - left)


# ---------------------------------------------------------------------------
# A small model of the caller's window, enough for these files: text,
# CR, LF, ESC[...m, ESC[2J and ESC[H.

def play(data):
    grid = [[(" ", 7)] * 80 for _ in range(ROWS)]
    row, col, attr = 0, 0, 7
    i = 0
    scrolled = False
    text = data.decode("cp437")
    widest = 0
    while i < len(text):
        ch = text[i]
        if ch == ESC:
            j = i + 2
            while text[j] not in "mJH":
                j += 1
            params, final = text[i + 2:j], text[j]
            if final == "m":
                for p in [int(x) for x in params.split(";") if x]:
                    if p == 0:
                        attr = 7
                    elif p == 1:
                        attr |= 8
                    elif 30 <= p <= 37:
                        attr = (attr & 0xF8) | ANSI_OF_PC.index(p - 30)
                    elif 40 <= p <= 47:
                        attr = (attr & 0x8F) | (ANSI_OF_PC.index(p - 40) << 4)
            elif final == "J":
                grid = [[(" ", attr)] * 80 for _ in range(ROWS)]
                row, col = 0, 0
            elif final == "H":
                row, col = 0, 0
            i = j + 1
            continue
        if ch == "\r":
            col = 0
        elif ch == "\n":
            row += 1
            if row == ROWS:
                scrolled = True
                row = ROWS - 1
        else:
            if col >= WIDTH:
                raise SystemExit("line reaches column 80: row %d" % (row + 1))
            grid[row][col] = (ch, attr)
            col += 1
            widest = max(widest, col)
        i += 1
    if scrolled:
        raise SystemExit("screen scrolls the caller's window")
    return grid, widest


def require_blank(name, grid, row, first, last):
    """Row and columns 1-based, inclusive."""
    for c in range(first, last + 1):
        ch = grid[row - 1][c - 1][0]
        if ch != " ":
            raise SystemExit("%s: row %d column %d must be blank, holds %r" % (name, row, c, ch))


def require_text_before(name, grid, row, column, text):
    """`text` stands on the row and ends before `column`."""
    line = "".join(ch for ch, _ in grid[row - 1])
    at = line.find(text)
    if at < 0 or at + len(text) >= column:
        raise SystemExit("%s: %r must end before row %d column %d" % (name, text, row, column))


# ---------------------------------------------------------------------------
# The check screen. The cells the check run writes into (its title, the
# marks of the status panel, the prompts and the caller's message) are the
# program's own table in app/frame/status_panel.h, read from there.

PANEL_HEADER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             "..", "app", "frame", "status_panel.h"))
PANEL_ROW = re.compile(r"inline constexpr panel_cell (\w+) *\{\{(\d+), *(\d+)\}, *(\d+), *(\d+), *"
                       r"cell_use::(mark|text)\};( *//.*)?")


class Cell:
    def __init__(self, name, row, col, rows, cols, use):
        self.name, self.row, self.col, self.rows, self.cols, self.use = name, row, col, rows, cols, use


def read_panel_cells(path=PANEL_HEADER):
    """The rows of the program's table of the panel's cells, by name. Every
    line of the table must be a row or a comment: anything else stops the
    script rather than leave a cell unchecked."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise SystemExit("%s: cannot read the panel's cells: %s" % (path, e.strerror))
    try:
        first = lines.index("namespace panel {") + 1
        last = lines.index("}  // namespace panel", first)
    except ValueError:
        raise SystemExit("%s: no table of the panel's cells (namespace panel)" % path)
    cells = {}
    for number, line in enumerate(lines[first:last], first + 1):
        if line.startswith("//"):
            continue
        m = PANEL_ROW.fullmatch(line)
        if not m:
            raise SystemExit("%s:%d: not a row of the panel's cells: %r" % (path, number, line))
        name = m.group(1)
        if name in cells:
            raise SystemExit("%s:%d: cell %s twice" % (path, number, name))
        cells[name] = Cell(name, *(int(m.group(i)) for i in range(2, 6)), m.group(6))
    if not cells:
        raise SystemExit("%s: the table of the panel's cells is empty" % path)
    elsewhere = sum(line.count("constexpr panel_cell ") for line in lines) - len(cells)
    if elsewhere:
        raise SystemExit("%s: %d panel cell(s) outside the table (namespace panel)" % (path, elsewhere))
    return cells


PANEL_CELLS = read_panel_cells()


def panel_cell(name):
    if name not in PANEL_CELLS:
        raise SystemExit("%s: no panel cell %s" % (PANEL_HEADER, name))
    return PANEL_CELLS[name]


# The sample's label of each mark, by the mark's cell; the label ends two
# columns before it.
LABELS = {
    "phone_number_tests": "Phone Number Tests",
    "lamer_list_check": "Lamer List Check",
    "on_lamer_list": "On Lamer List:",
    "duplicate_check": "Duplicate Account Check",
    # "[Corrupt]" fills columns 46-54: the bad-number label fits after it.
    "bad_numbers": "Bad #:",
    "overall_result": "Overall Result",
    "disconnected": "Disconnected:",
}

PANEL = 1          # blue, the background of pass_colour, fail_colour and prompt_colour
BORDER = 11
LABEL = 15
DOTS = 3


def label(text, end):
    """A label from column 4 to `end`, filled with dots and a colon."""
    width = end - 4 + 1
    dots = width - len(text) - 2
    return [run(LABEL, PANEL, text + " "), run(DOTS, PANEL, "." * dots), run(BORDER, PANEL, ":")]


def panel_row(left_cell, right_cell=None):
    """One row of the status panel: the label of a mark's cell filled with
    dots, optionally the label of a second cell to the right, each ending
    two columns before its cell."""
    runs = [run(BORDER, PANEL, "\u2551  ")]
    runs += label(LABELS[left_cell], panel_cell(left_cell).col - 2)
    used = sum(len(t) for _, _, t in runs)
    if right_cell:
        right_label = LABELS[right_cell]
        runs.append(run(LABEL, PANEL, " " * (panel_cell(right_cell).col - 2 - len(right_label) - used) + right_label))
    runs = pad(runs, 78, LABEL, PANEL)
    runs.append(run(BORDER, PANEL, "\u2551"))
    return runs


def framed(text_runs, width=77):
    runs = [run(BORDER, PANEL, "\u2551")] + pad(text_runs, width, LABEL, PANEL)
    # pad() counts from column 1 of its argument, which starts at column 2
    return runs + [run(BORDER, PANEL, "\u2551")]


def check_screen():
    s = Screen("VELMORAN.ANS")
    s.line(run(PANEL, 0, "\u2584" * WIDTH))
    s.line(run(LABEL, PANEL, " " * WIDTH))
    heading = "\u2561 Caller Screening \u255e"
    s.line(run(BORDER, PANEL, "\u2554" + "\u2550" * 3), run(LABEL, PANEL, heading),
           run(BORDER, PANEL, "\u2550" * (77 - 3 - len(heading)) + "\u2557"))
    s.line(*framed([run(7, PANEL, centred("Your details are being checked. Please stay online.", 77))]))
    s.line(run(DOTS, PANEL, "\u255f" + "\u2500" * 77 + "\u2562"))
    s.line(*panel_row("phone_number_tests"))
    s.line(*panel_row("lamer_list_check", "on_lamer_list"))
    s.line(*panel_row("duplicate_check", "bad_numbers"))
    s.line(*panel_row("overall_result", "disconnected"))
    s.line(run(DOTS, PANEL, "\u255f" + "\u2500" * 77 + "\u2562"))
    for _ in range(11, 21):
        s.line(*framed([]))
    s.line(run(BORDER, PANEL, "\u255a" + "\u2550" * 77 + "\u255d"))
    s.line(run(PANEL, 0, "\u2580" * WIDTH))
    return s


def check_screen_cells(name, grid):
    marks = [c for c in PANEL_CELLS.values() if c.use == "mark"]
    for cell in PANEL_CELLS.values():
        for row in range(cell.row, cell.row + cell.rows):
            require_blank(name, grid, row, cell.col, cell.col + cell.cols - 1)
    for cell in marks:
        # A mark is never glued to a label: the cell before it is blank
        # too, unless another mark's cell ends there.
        if not any(m.row == cell.row and m.col + m.cols == cell.col for m in marks):
            require_blank(name, grid, cell.row, cell.col - 1, cell.col - 1)
    for cell_name, text in LABELS.items():
        require_text_before(name, grid, panel_cell(cell_name).row, panel_cell(cell_name).col, text)


# ---------------------------------------------------------------------------
# The hang-up screen, shown after the door's own "Press P to Pause" heading;
# its clear takes the heading away, so it stands from row 1.

def hangup_screen():
    s = Screen("HANGUP.ANS")
    red, white, grey = 4, 15, 7
    w = 60
    indent = " " * 9
    s.line(run(grey, 0, indent), run(12, red, "\u2554" + "\u2550" * w + "\u2557"))
    for text, fg in (("", white),
                     ("You Did Not Pass The Caller Checks", 14),
                     ("", white),
                     ("Your details matched an account that already exists,", white),
                     ("or your phone numbers could not be accepted.", white),
                     ("", white),
                     ("The sysop has been told about this call.", white),
                     ("If you think this is a mistake, write to the sysop", white),
                     ("or call back and leave a message.", white),
                     ("", white),
                     ("Disconnecting...", 14),
                     ("", white)):
        s.line(run(grey, 0, indent), run(12, red, "\u2551"), run(fg, red, centred(text, w)),
               run(12, red, "\u2551"), run(0, 0, ""))
    s.line(run(grey, 0, indent), run(12, red, "\u255a" + "\u2550" * w + "\u255d"))
    s.line(run(grey, 0, indent + " "), run(8, 0, "\u2580" * (w + 2)))
    return s


# ---------------------------------------------------------------------------
# The lamer manager's screens: black background, the lamer colours.

FONT = {
    "V": ["\u2588   \u2588", "\u2588   \u2588", "\u2588   \u2588", " \u2588 \u2588 ", "  \u2588  "],
    "E": ["\u2588\u2588\u2588\u2588\u2588", "\u2588    ", "\u2588\u2588\u2588\u2588 ", "\u2588    ", "\u2588\u2588\u2588\u2588\u2588"],
    "L": ["\u2588    ", "\u2588    ", "\u2588    ", "\u2588    ", "\u2588\u2588\u2588\u2588\u2588"],
    "M": ["\u2588   \u2588", "\u2588\u2588 \u2588\u2588", "\u2588 \u2588 \u2588", "\u2588   \u2588", "\u2588   \u2588"],
    "O": [" \u2588\u2588\u2588 ", "\u2588   \u2588", "\u2588   \u2588", "\u2588   \u2588", " \u2588\u2588\u2588 "],
    "R": ["\u2588\u2588\u2588\u2588 ", "\u2588   \u2588", "\u2588\u2588\u2588\u2588 ", "\u2588  \u2588 ", "\u2588   \u2588"],
    "A": [" \u2588\u2588\u2588 ", "\u2588   \u2588", "\u2588\u2588\u2588\u2588\u2588", "\u2588   \u2588", "\u2588   \u2588"],
    "N": ["\u2588   \u2588", "\u2588\u2588  \u2588", "\u2588 \u2588 \u2588", "\u2588  \u2588\u2588", "\u2588   \u2588"],
}


def banner(word):
    rows = []
    for r in range(5):
        rows.append(" ".join(FONT[ch][r] for ch in word))
    return rows


def box_line(fg, bg, left, fill, right, width):
    return run(fg, bg, left + fill * (width - 2) + right)


def title_screen():
    s = Screen("TITLE.ANS")
    w = 77
    s.line(run(8, 0, " "), box_line(4, 0, "\u2554", "\u2550", "\u2557", w))
    shades = [12, 12, 4, 4, 4]
    for r, text in enumerate(banner("VELMORAN")):
        s.line(run(8, 0, " "), run(4, 0, "\u2551"), run(shades[r], 0, centred(text, w - 2)), run(4, 0, "\u2551"))
    s.line(run(8, 0, " "), run(4, 0, "\u2551"), run(8, 0, centred(
        "\u2591\u2592\u2593" + "\u2580" * 47 + "\u2593\u2592\u2591", w - 2)), run(4, 0, "\u2551"))
    s.line(run(8, 0, " "), box_line(4, 0, "\u255a", "\u2550", "\u255d", w))
    s.line()
    s.line(run(14, 0, centred("L A M E R   L I S T   M A N A G E R", WIDTH)))
    s.line()
    for text in ("Callers on the lamer list are stopped by the caller checks",
                 "unless they know the lamer password.",
                 "",
                 "Anyone may read the list. Adding or removing a name",
                 "takes a password from the sysop."):
        s.line(run(7, 0, centred(text, WIDTH)))
    s.line()
    s.line()
    s.line(run(8, 0, centred("\u2500" * 34, WIDTH)))
    s.line(run(7, 0, " " * 24), run(15, 0, "Press any key to continue..."))
    return s


MENU_KEYS = [("1", "Add A Lamer"), ("2", "Remove A Lamer"), ("3", "List The Lamers"),
             ("4", "Help"), ("5", "Quit"), ("Q", "Quit")]


def main_screen():
    s = Screen("MAIN.ANS")
    frame, w = 4, 79
    s.line(box_line(frame, 0, "\u2554", "\u2550", "\u2557", w))
    # row 2: the program's title goes at column 26
    s.line(run(frame, 0, "\u2551"), run(12, 0, " \u2593\u2592\u2591 "), run(14, 0, "Lamer Killer"),
           run(12, 0, " \u2591\u2592\u2593"), run(7, 0, " " * 56), run(frame, 0, "\u2551"))
    s.line(box_line(frame, 0, "\u255a", "\u2550", "\u255d", w))
    s.line()
    inner = 34
    left = " " * 22
    s.line(run(7, 0, left), run(8, 0, "\u250c" + "\u2500" * inner + "\u2510"))
    s.line(run(7, 0, left), run(8, 0, "\u2502"), run(15, 0, centred("Main Menu", inner)), run(8, 0, "\u2502"))
    s.line(run(7, 0, left), run(8, 0, "\u251c" + "\u2500" * inner + "\u2524"))
    for key, text in MENU_KEYS:
        s.line(run(7, 0, left), run(8, 0, "\u2502   "), run(8, 0, "["), run(14, 0, key), run(8, 0, "] "),
               run(7, 0, text.ljust(inner - 7)), run(8, 0, "\u2502"))
    s.line(run(7, 0, left), run(8, 0, "\u2514" + "\u2500" * inner + "\u2518"))
    s.line()
    s.line(run(7, 0, centred("Adding or removing a name asks for a password.", WIDTH)))
    s.line()
    s.line(run(7, 0, left + "  "), run(11, 0, "Make your choice:"), run(15, 0, " [1-5, Q]"))
    return s


def main_screen_cells(name, grid):
    require_blank(name, grid, 2, 26, 70)
    line = "\n".join("".join(ch for ch, _ in r) for r in grid)
    for key, text in MENU_KEYS:
        if "[%s] %s" % (key, text) not in line:
            raise SystemExit("%s: menu choice %s %s missing" % (name, key, text))


def lamer_screen():
    # Exactly eight lines (the default listing header): the listing starts
    # on row 9, and later pages start on row 8, so row 8 holds nothing.
    s = Screen("LAMER.ANS")
    frame, w = 4, 79
    s.line(box_line(frame, 0, "\u2554", "\u2550", "\u2557", w))
    s.line(run(frame, 0, "\u2551"), run(14, 0, centred("The Lamer List", w - 2)), run(frame, 0, "\u2551"))
    s.line(run(frame, 0, "\u2551"), run(7, 0, centred(
        "These callers must give the lamer password to get past the checks", w - 2)), run(frame, 0, "\u2551"))
    s.line(box_line(frame, 0, "\u255a", "\u2550", "\u255d", w))
    s.line()
    s.line(run(15, 0, " Name"))
    s.line(run(8, 0, " " + "\u2500" * 40))
    s.line()
    return s


def help_screen():
    s = Screen("HELP.ANS")
    frame, w = 4, 79
    s.line(box_line(frame, 0, "\u2554", "\u2550", "\u2557", w))
    s.line(run(frame, 0, "\u2551"), run(14, 0, centred("Lamer Manager Help", w - 2)), run(frame, 0, "\u2551"))
    s.line(box_line(frame, 0, "\u255a", "\u2550", "\u255d", w))
    s.line()
    s.line(run(7, 0, " The lamer list names callers who are not welcome here. The caller checks"))
    s.line(run(7, 0, " stop anyone on it, unless he knows the lamer password."))
    s.line()
    for key, head, text in (
            ("1", "Add A Lamer", "Asks for the add password, then the name to put on."),
            ("2", "Remove A Lamer", "Asks for the remove password, then the name to take off."),
            ("3", "List The Lamers", "Shows every name on the list, a page at a time."),
            ("4", "Help", "Shows this screen."),
            ("5", "Quit", "Takes you back to the BBS."),
            ("Q", "Quit", "The same as 5.")):
        s.line(run(8, 0, "  ["), run(14, 0, key), run(8, 0, "] "), run(15, 0, head.ljust(17)),
               run(7, 0, text))
    s.line()
    s.line(run(7, 0, " Passwords are given by the sysop; a wrong try is noted in the log."))
    s.line(run(7, 0, " Names are stored in capitals and matched whatever the letter case."))
    s.line()
    s.line(run(15, 0, " Press any key to return to the menu..."))
    return s


def entry_screen(name, heading, field_label, note):
    # The program writes the password echo at row 12, column 40, and reads
    # the name at row 15, column 40 (38 characters).
    s = Screen(name)
    frame, w = 4, 79
    s.line(box_line(frame, 0, "\u2554", "\u2550", "\u2557", w))
    s.line(run(frame, 0, "\u2551"), run(14, 0, centred(heading, w - 2)), run(frame, 0, "\u2551"))
    s.line(box_line(frame, 0, "\u255a", "\u2550", "\u255d", w))
    s.line()
    s.line(run(7, 0, " " + note))
    s.line(run(7, 0, " Type the password and press Enter; the sysop gives it out."))
    s.line()
    s.line(run(8, 0, " " + "\u2500" * 77))
    s.line()
    s.line()
    s.line()
    s.line(run(11, 0, "Enter Password:".rjust(37)))
    s.line()
    s.line()
    s.line(run(11, 0, field_label.rjust(37)))
    s.line()
    s.line()
    s.line(run(8, 0, " " + "\u2500" * 77))
    s.line(run(7, 0, " An empty name takes you back to the menu."))
    return s


def entry_screen_cells(name, grid, field_label):
    require_text_before(name, grid, 12, 39, "Enter Password:")
    require_text_before(name, grid, 15, 39, field_label)
    require_blank(name, grid, 12, 39, 79)
    require_blank(name, grid, 15, 39, 79)


def screens():
    return [
        (check_screen(), check_screen_cells),
        (hangup_screen(), None),
        (title_screen(), None),
        (main_screen(), main_screen_cells),
        (lamer_screen(), None),
        (help_screen(), None),
        (entry_screen("ADD.ANS", "Add A Lamer", "Name To Add:",
                      "A name you add here is stopped by the caller checks from now on."),
         lambda n, g: entry_screen_cells(n, g, "Name To Add:")),
        (entry_screen("REMOVE.ANS", "Remove A Lamer", "Name To Remove:",
                      "Every line of the list that holds this name is taken off."),
         lambda n, g: entry_screen_cells(n, g, "Name To Remove:")),
    ]


def attr_of(fg, bg):
    return (bg << 4) | fg


def grid_to_ansi(grid, rows):
    """The first `rows` rows of a grid as a linear ANSI file (no cursor
    movement), for pictures of a screen with the program's cells filled in."""
    out, attr = [], None
    for r in range(rows):
        line = ""
        for ch, a in grid[r][:WIDTH]:
            if a != attr:
                line += sgr(a & 15, a >> 4)
                attr = a
            line += ch
        out.append(line + "\r\n")
    return ("".join(out) + ESC + "[0m").encode("cp437")


# A new caller who passes, in the colours of the default COLOURS.CFG.
PASSED_RUN = [
    ("title", 10, 1, "Velmoran Version 2.72/Pro - Caller Screening Door"),
    ("phone_number_tests", 14, 1, "Passed"),
    ("bad_numbers", 14, 1, "Passed"),
    ("lamer_list_check", 14, 1, "Passed"),
    ("on_lamer_list", 14, 1, "No!"),
    ("duplicate_check", 14, 1, "Passed"),
    ("overall_result", 14, 1, "Passed"),
    ("disconnected", 14, 1, "No!"),
    ("prompt_lines", 14, 1, "Now Returning To Sample BBS, Please Wait.."),
]


def passed_example(path):
    grid, _ = play(check_screen().encode())
    for cell_name, fg, bg, text in PASSED_RUN:
        cell = panel_cell(cell_name)
        for i, ch in enumerate(text):
            grid[cell.row - 1][cell.col - 1 + i] = (ch, attr_of(fg, bg))
    with open(path, "wb") as f:
        f.write(grid_to_ansi(grid, 22))


def checked(screen, check):
    """The file's bytes, once the screen passes every check."""
    data = screen.encode()
    if len(screen.lines) > 22:
        raise SystemExit("%s: %d lines, at most 22 fit" % (screen.name, len(screen.lines)))
    if not data.startswith(CLEAR.encode("cp437")):
        raise SystemExit("%s: does not begin with the clear" % screen.name)
    grid, _ = play(data)
    if check:
        check(screen.name, grid)
    if screen.name == "LAMER.ANS" and len(screen.lines) != 8:
        raise SystemExit("LAMER.ANS must have 8 lines")
    return data


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--passed-example":
        passed_example(sys.argv[2])
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        for screen, check in screens():
            with open(os.path.join(sys.argv[2], screen.name), "rb") as f:
                if f.read() != checked(screen, check):
                    raise SystemExit("%s: not as this script makes it; run scripts/make-screens.py" % screen.name)
        print("the sample screens are as made, and pass the checks")
        return
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples", "node")
    os.makedirs(out_dir, exist_ok=True)
    for screen, check in screens():
        data = checked(screen, check)
        with open(os.path.join(out_dir, screen.name), "wb") as f:
            f.write(data)
        print("%-12s %2d lines %5d bytes" % (screen.name, len(screen.lines), len(data)))


if __name__ == "__main__":
    main()
