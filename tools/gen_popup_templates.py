#!/usr/bin/env python3
"""Writes the pop-up toolkit's templates under assets/Resources/UniversolPopUps/.

    UniversalLoading.json             the loading overlay (whole-screen and message groups)
    UniversalDialogueInputPopUp.json  the message dialogue (title, message, icons, OK, Cancel)
    UniversalCalendarPopUp.json       the calendar (month grid) and the birthday picker

    tools/gen_popup_templates.py          write the files
    tools/gen_popup_templates.py --check  exit 1 when a file differs from what would be written

Each template's root carries its pop-up component, is active and stretches over
its UI root from the top-left corner (pivot 0, 0, so that a local position of
(0, 0) covers the root); layout groups of the UI root leave it alone. Everything visible lies under the root's "Display"
object, which the pop-up activates and deactivates; Display carries the Modal
that gives the pop-up the pointer and the keys while it is shown. References are
paths from the template's root. Sizes are canvas units of the app's 1280x720
reference; the cards are centred.
"""

import argparse
import json
import os
import sys

import scene_parts
from generated_files import write_or_check
from scene_parts import image, obj, rect, top_left, top_right

ACCENT = "#f0b03f"
TEXT = "#eceef2"
TEXT_DIM = "#9aa0ab"
PANEL = "#1f2229"
ELEMENT = "#2b2f38"
CARD = "#f4f5f7"
CARD_LINE = "#dfe2e8"
INK = "#1d2026"
INK_DIM = "#5c626d"
DIM = [0, 0, 0, 0.55]
FOCUS = "#2f6fec"  # the keyboard focus ring on the light cards

MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]
WEEKDAYS = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"]  # the grid's columns, Sunday first
FIRST_YEAR, LAST_YEAR = 1920, 2030
DAY_CELL = (56, 44)
DAY_GAP = 4


def stretch(left=0, top=0, right=0, bottom=0, pivot=(0.5, 0.5)):
    """The parent's rect less insets on each side."""
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": list(pivot),
            "anchoredPosition": [left * (1 - pivot[0]) - right * pivot[0], top * (1 - pivot[1]) - bottom * pivot[1]],
            "sizeDelta": [-(left + right), -(top + bottom)]}


def centred(w, h, dx=0, dy=0):
    return rect((0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (dx, dy), (w, h))


def bottom_right(x, y, w, h):
    return rect((1, 1), (1, 1), (1, 1), (-x, -y), (w, h))


def text(value, size=20, color=INK, *style, **named):
    """Texts on the light cards are dark by default."""
    return scene_parts.text(value, size, color, *style, **named)


def button(path, name, placement, caption, color=ELEMENT, ink=TEXT, size=18, bold=False):
    return obj(name, [placement, image(color, radius=10), {"type": "Button", "targetGraphic": path, "focusColor": FOCUS}], [
        obj("Label", [stretch(left=8, right=8), text(caption, size, ink, shrink=True, bold=bold)]),
    ])


def dropdown(path, name, placement, options, value=0):
    return obj(name, [placement, image(ELEMENT, radius=10),
                      {"type": "Dropdown", "options": options, "value": value, "captionText": path + "/Caption",
                       "targetGraphic": path, "focusColor": FOCUS, "itemHeight": 40, "fontSize": 18,
                       "listColor": "#262a32", "itemColor": "#262a32", "selectedColor": "#3d4350", "textColor": TEXT}], [
        obj("Caption", [stretch(left=14, right=34), text(options[value], 18, TEXT, "middleLeft", shrink=True)]),
        obj("Arrow", [rect((1, 0), (1, 1), (1, 0), (-10, 0), (22, 0)), text("\u25be", 18, TEXT_DIM)]),
    ])


def root(name, component, children):
    # Pivot at the top-left: local position (0, 0) is the UI root's origin. A layout
    # group on the UI root leaves the pop-up where it is.
    return {"object": obj(name, [stretch(pivot=(0, 0)), {"type": "LayoutElement", "ignoreLayout": True}, component], children)}


# ---- loading overlay ---------------------------------------------------------------

def loading():
    r = "/UniversalLoading"
    d = r + "/Display"
    return root("UniversalLoading", {
        "type": "UniversalLoading", "parentDisplay": d, "txtMessage": d + "/Message/Card/Text",
        "wholeScreenLoadingParent": d + "/WholeScreen", "popUpMessageLoadingParent": d + "/Message"}, [
        obj("Display", [stretch(), {"type": "Modal"}], [
            obj("WholeScreen", [stretch(), image("#15171b", shade=0.4)], [
                obj("Title", [centred(600, 60, 0, -20), text("Loading", 34, TEXT, bold=True)]),
                obj("Bar", [centred(120, 6, 0, 30), image(ACCENT, radius=3, raycast=False)]),
            ]),
            obj("Message", [stretch(), image(DIM)], [
                obj("Card", [centred(460, 120), image(PANEL, radius=16)], [
                    obj("Accent", [rect((0, 0), (0, 1), (0, 0), (0, 20), (5, -40)), image(ACCENT, radius=2, raycast=False)]),
                    obj("Text", [stretch(left=36, right=24), text("", 22, TEXT, "middleLeft", shrink=True)]),
                ]),
            ]),
        ], active=False),
    ])


# ---- message dialogue -----------------------------------------------------------------

# The band behind the dialogue's title by message type (normal, warning, error): the
# pop-up writes the title black, yellow (#FFEB04) or red (#FF0000), and each reads
# on its band at 4.5:1 or more (black on the light card, yellow on the dark panel
# colour, pure red only on a near-black).
TITLE_BANDS = [CARD, PANEL, "#170f10"]


def scrolled_text(path, name, placement, label, caption):
    """A view of a wrapping text that scrolls (wheel, drag) when the text is taller
    than the view: `path`/Content sizes itself to the text, `path`/Content/`label`."""
    content = obj("Content", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 40)),
                              {"type": "ColumnLayout", "fitHeight": True}], [
        obj(label, [rect((0, 0), (0, 0), (0, 0), (0, 0), (100, 30)), caption, {"type": "LayoutElement", "fitText": True}]),
    ])
    return obj(name, [placement, image("#00000000"), {"type": "RectMask"},
                      {"type": "ScrollRect", "content": path + "/Content", "horizontal": False, "vertical": True,
                       "scrollSensitivity": 40}], [content])


def dialogue():
    r = "/UniversalDialogueInputPopUp"
    d = r + "/Display"
    c = d + "/Card"
    w, h = 560, 300
    # The title beside the icon, two lines tall, and the message under it down to the
    # line above the buttons: each wraps, and scrolls inside its view when longer.
    head, body = c + "/Head", c + "/Body"
    return root("UniversalDialogueInputPopUp", {
        "type": "UniversalDialogueInputPopUp", "parentDisplay": d, "btnOk": c + "/Ok", "btnCancel": c + "/Cancel",
        "txtMessage": body + "/Content/Message", "txtTitle": head + "/Content/Title", "errorImage": c + "/ErrorImage",
        "warningImage": c + "/WarningImage", "titleBand": c + "/TitleBand", "titleBandColors": TITLE_BANDS}, [
        obj("Display", [stretch(), image(DIM), {"type": "Modal"}], [
            obj("Card", [centred(w, h), image(CARD, radius=16)], [
                obj("TitleBand", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 88)), image(CARD, radius=16, corners="top", raycast=False)]),
                obj("ErrorImage", [top_left(28, 26, 36, 36), image("#e5484d", radius=18, raycast=False)], [
                    obj("Mark", [stretch(), text("!", 24, "#ffffff", bold=True)]),
                ], active=False),
                obj("WarningImage", [top_left(28, 26, 36, 36), image("#f5a524", radius=8, raycast=False)], [
                    obj("Mark", [stretch(), text("!", 24, INK, bold=True)]),
                ], active=False),
                scrolled_text(head, "Head", top_left(78, 24, w - 106, 58), "Title", text("", 24, INK, "upperLeft", bold=True, wrap=True)),
                scrolled_text(body, "Body", top_left(32, 96, w - 60, h - 96 - 96), "Message",
                              text("", 19, INK_DIM, "upperLeft", wrap=True)),
                obj("Line", [rect((0, 1), (1, 1), (0, 1), (0, -84), (0, 1)), image(CARD_LINE, raycast=False)]),
                button(c + "/Ok", "Ok", bottom_right(24, 20, 132, 48), "OK", ACCENT, INK, bold=True),
                button(c + "/Cancel", "Cancel", bottom_right(24 + 132 + 12, 20, 132, 48), "Cancel", CARD_LINE, INK),
            ]),
        ], active=False),
    ])


# ---- calendar and birthday picker --------------------------------------------------------

def calendar():
    r = "/UniversalCalendarPopUp"
    d = r + "/Display"
    cal = d + "/Calendar"
    bd = d + "/Birthday"
    grid_w = 7 * DAY_CELL[0] + 6 * DAY_GAP
    grid_h = 6 * DAY_CELL[1] + 5 * DAY_GAP
    card_w, card_h = grid_w + 48, grid_h + 24 + 56 + 36 + 24
    day_template = obj("DayTemplate", [top_left(0, 0, DAY_CELL[0], DAY_CELL[1]), image("#ffffff", radius=8),
                                       {"type": "Button", "targetGraphic": r + "/DayTemplate",
                                        "disabledTint": [1, 1, 1, 0.35], "focusColor": FOCUS},
                                       {"type": "UniversalCalendarDay"}], [
        obj("Label", [stretch(), text("", 18, INK)]),
    ], active=False)
    weekdays = [obj("W" + str(i), [top_left(i * (DAY_CELL[0] + DAY_GAP), 0, DAY_CELL[0], 28),
                                   text(name, 15, INK_DIM, bold=True)]) for i, name in enumerate(WEEKDAYS)]
    days = [str(i) for i in range(1, 32)]
    years = [str(y) for y in range(FIRST_YEAR, LAST_YEAR + 1)]
    bw, bh = 560, 240
    return root("UniversalCalendarPopUp", {
        "type": "UniversalCalendarPopUp", "btnPerDayToInstantiate": r + "/DayTemplate", "buttonParents": cal + "/Days",
        "parentDisplay": d, "calendarPickerParent": cal, "birthdayPickerParent": bd,
        "txtMonthAndYear": cal + "/Caption", "btnNextMonth": cal + "/Next", "btnPreviousMonth": cal + "/Previous",
        "drpDownDay": bd + "/Day", "drpDownMonth": bd + "/Month", "drpDownYear": bd + "/Year",
        "btnDone": bd + "/Done", "btnCancel": bd + "/Cancel"}, [
        day_template,
        obj("Display", [stretch(), image(DIM, raycast=False), {"type": "Modal"}], [
            obj("Calendar", [centred(card_w, card_h), image(CARD, radius=16)], [
                button(cal + "/Previous", "Previous", top_left(24, 20, 48, 48), "\u2039", CARD_LINE, INK, 26),
                obj("Caption", [top_left(84, 20, card_w - 168, 48), text("", 24, INK, bold=True, shrink=True)]),
                button(cal + "/Next", "Next", top_right(24, 20, 48, 48), "\u203a", CARD_LINE, INK, 26),
                obj("Weekdays", [top_left(24, 80, grid_w, 28)], weekdays),
                obj("Days", [top_left(24, 112, grid_w, grid_h),
                             {"type": "GridLayout", "cellSize": list(DAY_CELL), "maxColumns": 7,
                              "spacing": [DAY_GAP, DAY_GAP]}]),
            ]),
            obj("Birthday", [centred(bw, bh), image(CARD, radius=16)], [
                obj("Title", [top_left(28, 20, bw - 56, 40), text("Date of birth", 24, INK, "middleLeft", bold=True)]),
                dropdown(bd + "/Day", "Day", top_left(28, 84, 110, 48), days),
                dropdown(bd + "/Month", "Month", top_left(150, 84, 220, 48), MONTHS),
                dropdown(bd + "/Year", "Year", top_left(382, 84, 150, 48), years, years.index("2000")),
                button(bd + "/Done", "Done", bottom_right(28, 22, 132, 48), "Done", ACCENT, INK, bold=True),
                button(bd + "/Cancel", "Cancel", bottom_right(28 + 132 + 12, 22, 132, 48), "Cancel", CARD_LINE, INK),
            ], active=False),
        ], active=False),
    ])


TEMPLATES = {
    "UniversalLoading.json": loading,
    "UniversalDialogueInputPopUp.json": dialogue,
    "UniversalCalendarPopUp.json": calendar,
}


def render(data):
    return json.dumps(data, indent=1, ensure_ascii=False) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "Resources", "UniversolPopUps")
    files = [(name, render(build()).encode("utf-8")) for name, build in TEMPLATES.items()]
    stale = write_or_check(folder, files, args.check)
    if stale:
        print("not generated from tools/gen_popup_templates.py: " + ", ".join(os.path.basename(p) for p in stale),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
