#!/usr/bin/env python3
"""Writes the piano scene: assets/scenes/piano.json and assets/scenes/piano_layout.json.

piano.json is the app's main scene: the screen, the 37 keys with their voices, and
the app's components. piano_layout.json is the same screen without the app's own
components (no AudioSource, KeyScript, AppManagerScript...) and without the
bindings that call them, so the UI engine's tests and benchmarks can load it alone.

    tools/gen_piano_scene.py            write both files
    tools/gen_piano_scene.py --ui-only  write piano_layout.json only
    tools/gen_piano_scene.py --check    exit 1 when a file differs from what would be written

Sizes are canvas units on the 1280x720 reference (x right, y down); the canvas
scales it to the window. Nothing is placed for one window shape: layout groups
(engine/ui/layout) place the top bar, the panels and their controls for whatever
shape the window has, so a new control goes into a group (a section of a panel's
Body/Content, or the top bar's row) with the size it asks for (sized() or a
LayoutElement), not at a position:

    /Canvas                 DockLayout: the top bar docked, the rest shared
      /Background           (ignored by the layout: the whole window)
      /Keyboard             the keys, filling the room under the bar
      /Panels               the room under the bar, clipped; each panel below
        /<Panel>            a fitted column: Title, Done, Body (scroll view)
          /Body/Content     the panel's sections (rows, grids, columns)
      /TopBar               a wrapping row: Tabs, Info, Midi, Close
      /Notices              problems on a card docked at the bottom while one shows
                            (the canvas's NoticeBanner shows and hides it)

The Practice panel, its strip and the falling notes come from tools/practice_scene.py.

Computer keys (the `key` of each KeyScript; names as in engine/input/KeyNames.h).
Two rows per range, white keys on the letter row, black keys on the row above
it, each black key on the key between its two white neighbours:

    C2..E3   white  Z  X  C  V  B  N  M  ,  .  /        (C2 D2 E2 F2 G2 A2 B2 C3 D3 E3)
             black  S  D     G  H  J     L  ;           (C#2 D#2 F#2 G#2 A#2 C#3 D#3)
    F3..C5   white  Q  W  E  R  T  Y  U  I  O  P  [  ]  (F3 G3 A3 B3 C4 D4 E4 F4 G4 A4 B4 C5)
             black  2  3  4     6  7     9  0  -        (F#3 G#3 A#3 C#4 D#4 F#4 G#4 A#4)

    note   C2 C#2 D2 D#2 E2 F2 F#2 G2 G#2 A2 A#2 B2 C3    C#3 D3     D#3       E3
    key    Z  S   X  D   C  V  G   B  H   N  J   M  Comma L   Period Semicolon Slash
    note   F3 F#3 G3 G#3 A3 A#3 B3 C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4   B4          C5
    key    Q  2   W  3   E  4   R  T  6   Y  7   U  I  9   O  0   P  Minus LeftBracket RightBracket
"""

import argparse
import colorsys
import json
import os
import sys

from generated_files import write_or_check
import practice_scene
from scene_parts import image, obj, rect, text, top_left, top_right

REF_W, REF_H = 1280, 720
# The canvas never scales below this (window pixels per canvas unit): in a small
# window the type stays readable and the controls big enough for a finger, and
# the layout groups arrange them on the fewer canvas units there are.
MIN_SCALE = 0.75
# A white key is never narrower than this many window pixels (with its gap): in a
# narrow window the keyboard is wider than the window and pans.
MIN_KEY_PITCH_PX = 44
TOP_BAR_H = 64
FALLBOARD_H = 64
KEY_GAP = 2            # canvas units between white keys
BLACK_WIDTH = 0.58     # of a white key's pitch
BLACK_LENGTH = 0.62    # of the white keys' length

FIRST_NOTE, LAST_NOTE = 36, 72  # C2..C5
NOTE_NAMES = ["C", "Cs", "D", "Ds", "E", "F", "Fs", "G", "Gs", "A", "As", "B"]
SHARP_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
SOLFEGE = {"C": "Do", "D": "Re", "E": "Mi", "F": "Fa", "G": "Sol", "A": "La", "B": "Si"}
BLACK_PITCH_CLASSES = {1, 3, 6, 8, 10}
# How far each black key sits off the line between its white neighbours, in
# white-key pitches (as on a real keyboard: C# and D# lean apart, F# G# A# too).
BLACK_OFFSET = {1: -0.08, 3: 0.08, 6: -0.10, 8: 0.0, 10: 0.10}

KEY_MAP = {
    36: "Z", 37: "S", 38: "X", 39: "D", 40: "C", 41: "V", 42: "G", 43: "B", 44: "H", 45: "N", 46: "J", 47: "M",
    48: "Comma", 49: "L", 50: "Period", 51: "Semicolon", 52: "Slash",
    53: "Q", 54: "2", 55: "W", 56: "3", 57: "E", 58: "4", 59: "R", 60: "T", 61: "6", 62: "Y", 63: "7", 64: "U",
    65: "I", 66: "9", 67: "O", 68: "0", 69: "P", 70: "Minus", 71: "LeftBracket", 72: "RightBracket",
}

# The Instruments panel's families, by the start of their instruments' names.
FAMILIES = [("Pianos", "Piano"), ("Bells", "Bell"), ("Flutes", "Flute"), ("Others", "Other")]


def instrument_families():
    """(family, name prefix, button captions) from assets/instruments.json, the list the
    bank renders from and the app names its instruments by: a family's instruments are
    named prefix 1, 2, ... in file order, and a button's caption is the part in brackets
    of its instrument's label ("Piano 1 Active (Phantom Piano)")."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "assets", "instruments.json"), encoding="utf-8") as f:
        instruments = json.load(f)["instruments"]
    families = []
    for family, prefix in FAMILIES:
        captions = []
        for instrument in instruments:
            if instrument["name"].rstrip("0123456789") != prefix:
                continue
            expected = "%s%d" % (prefix, len(captions) + 1)
            label = instrument["label"]
            if instrument["name"] != expected or not label.endswith(")") or " Active (" not in label:
                sys.exit("assets/instruments.json: %s (%s) should be %s, labelled \"%s N Active (Caption)\""
                         % (instrument["name"], label, expected, prefix))
            captions.append(label[label.index(" Active (") + len(" Active ("):-1])
        families.append((family, prefix, captions))
    placed = sum(len(captions) for _, _, captions in families)
    if placed != len(instruments):
        sys.exit("assets/instruments.json: %d instruments belong to no family of the panel (%s)"
                 % (len(instruments) - placed, ", ".join(prefix for _, prefix in FAMILIES)))
    return families


INSTRUMENT_FAMILIES = instrument_families()

LABEL_OPTIONS = ["None", "Do Re Mi", "C D E", "Do only", "C only", "Do Re Mi + C D E"]
# Velocity sensitivity, stored as the option's index ("VelocityCurve"); off is the plain full level.
VELOCITY_OPTIONS = ["Off (full level)", "Light touch", "Normal touch", "Heavy touch"]
SCHEME_OPTIONS = ["Plain", "Rainbow", "Sunset", "Ocean", "Red", "Green", "Blue", "Pink"]
PRESSED_OPTIONS = ["Grey", "Blue", "Green", "Red", "Pink", "Orange", "Yellow"]
# The sustain buttons from the shortest release to the longest: mode, name, and the
# seconds a released key takes to fall 60 dB at 60 frames a second (measured by
# tests/sound/SustainLabelsTest.cpp, which fails when a label no longer fits).
SUSTAIN_BUTTONS = [(0, "Short", 0.3), (4, "Even", 0.3), (3, "Medium", 0.9), (2, "Soft tail", 2.4), (1, "Long", 2.7)]
# The accompaniment loops' buttons, in the order of assets/clipsets/loops.json (tools/gen_loops.py).
DRUM_LOOPS = ["Rock", "Pop", "Swing", "Shuffle", "Bossa nova", "Ska", "Waltz", "Funk", "Ballad", "March", "Samba", "Dance"]
CHORD_LOOPS = ["Soft rock", "Pop", "Swing", "Bossa nova", "Ska", "Waltz", "Piano ballad", "Strings", "Rhumba", "Polka",
               "Folk", "Hymn"]
EFFECTS = [("Reverb", "InstrumentReverb"), ("Delay", "InstrumentDelay"), ("Delay 2", "InstrumentDelay2"), ("Flanger", "InstrumentFlange")]
# What each effect switch writes when switched on (the app's switch-on values).
EFFECT_ON_VALUES = {"InstrumentReverb": 0, "InstrumentDelay": 1, "InstrumentDelay2": 0.6, "InstrumentFlange": 1}


def mixer_starts():
    """The parameters' starting values in the mixers' saved configurations: the
    controls start by showing them, so the screen says what is in effect."""
    here = os.path.dirname(os.path.abspath(__file__))
    starts = {}
    for name in ("InstrumentMixer", "AccompanimentMixer"):
        with open(os.path.join(here, "..", "assets", "mixers", name + ".json"), encoding="utf-8") as f:
            for parameter in json.load(f)["parameters"]:
                starts[parameter["name"]] = parameter.get("start", 0)
    return starts

# ---- colours -------------------------------------------------------------------

ACCENT = "#f0b03f"
TEXT = "#eceef2"
TEXT_DIM = "#9aa0ab"
PANEL = "#1f2229"
ELEMENT = "#2b2f38"
ELEMENT_ON = "#3a404c"
SELECTED = "#4b5263"
TRACK = "#434956"
LABEL_ON_KEY = "#1d2026"
LABEL_ON_KEY_LIGHT = "#23262c"

# Pressed colours of a key by "KeyColor", and its resting colours. White keys
# keep their labels readable (light tones); black keys stay dark enough to read
# as black keys.
WHITE_KEY_COLORS = {
    "greyColor": "#b9bcc3", "blueColor": "#8fb8ff", "greenColor": "#8edc9f", "redColor": "#ff9b9b",
    "pinkColor": "#ffa9d9", "orangeColor": "#ffc27c", "yellowColor": "#ffe47a",
    "defaultColor": "#ffffff", "coloredGrey": "#a6a9b1",
}
# A black key is drawn under a dark veil (BLACK_DEPTH): whatever colour a scheme
# or a press gives it, it still reads as a black key. Its own colours are chosen
# lighter to make up for it: the veil takes a third off.
BLACK_DEPTH = 0.62
BLACK_KEY_COLORS = {
    "greyColor": "#999ca6", "blueColor": "#4a9bff", "greenColor": "#45d27c", "redColor": "#ff5a5a",
    "pinkColor": "#ff69d0", "orangeColor": "#ffad45", "yellowColor": "#ffd83a",
    "defaultColor": "#28292f", "coloredGrey": "#868993",
}
# The single-colour schemes paint every key alike.
ONLY_RED, ONLY_GREEN, ONLY_BLUE, ONLY_PINK = "#f28b82", "#81c995", "#8ab4f8", "#f5a3c7"


def hls_hex(h, l, s):
    r, g, b = colorsys.hls_to_rgb(h % 1.0, l, s)
    return "#%02x%02x%02x" % (round(r * 255), round(g * 255), round(b * 255))


def is_black(note):
    return note % 12 in BLACK_PITCH_CLASSES


def scheme_colors():
    """The three per-key colour sets, in note order."""
    rainbow, sunset, ocean = [], [], []
    for note in range(FIRST_NOTE, LAST_NOTE + 1):
        pc = note % 12
        t = (note - FIRST_NOTE) / (LAST_NOTE - FIRST_NOTE)
        black = is_black(note)
        # Rainbow: one hue per pitch class, the same in every octave.
        rainbow.append(hls_hex(pc / 12.0, 0.56 if black else 0.80, 0.70 if black else 0.80))
        # Sunset: gold through coral to violet from the lowest key to the highest.
        h = 0.13 - 0.30 * t
        sunset.append(hls_hex(h, 0.58 if black else 0.82, 0.70 if black else 0.85))
        # Ocean: aqua through blue to indigo.
        h = 0.47 + 0.22 * t
        ocean.append(hls_hex(h, 0.52 if black else 0.82, 0.62 if black else 0.70))
    return rainbow, sunset, ocean


# ---- scene building helpers ----------------------------------------------------

def stretch(left=0, top=0, right=0, bottom=0):
    """Fills the parent, inset by the given margins."""
    return rect((0, 0), (1, 1), (0, 0), (left, top), (-(left + right), -(top + bottom)))


def rich_text(value, size=18, color=TEXT, align="upperLeft", link_color="#6ea8ff"):
    """A wrapping rich-text label (links written <link="ID">text</link>) that takes pointer clicks."""
    return {"type": "RichText", "text": value, "fontSize": size, "color": color, "alignment": align, "wrap": True,
            "raycastTarget": True, "linkColor": link_color}


def layout_element(min_w=None, pref_w=None, flex_w=None, min_h=None, pref_h=None, flex_h=None, ignore=False, dock=None,
                   fit_text=False):
    """How a child of a layout group asks for room (canvas units); unset values come from the child."""
    c = {"type": "LayoutElement"}
    for key, value in (("minWidth", min_w), ("preferredWidth", pref_w), ("flexibleWidth", flex_w),
                       ("minHeight", min_h), ("preferredHeight", pref_h), ("flexibleHeight", flex_h)):
        if value is not None:
            c[key] = value
    if ignore:
        c["ignoreLayout"] = True
    if dock:
        c["dock"] = dock
    if fit_text:
        c["fitText"] = True
    return c


def group(kind, padding=None, spacing=None, fit=False, fit_margin=None, **fields):
    """A layout group component: RowLayout, ColumnLayout, GridLayout or DockLayout."""
    c = {"type": kind}
    if padding is not None:
        c["padding"] = list(padding)
    if spacing is not None:
        c["spacing"] = list(spacing) if isinstance(spacing, (list, tuple)) else [spacing]
    if fit:
        c["fitHeight"] = True
    if fit_margin is not None:
        c["fitHeightMargin"] = fit_margin
    c.update(fields)
    return c


def sized(w, h):
    """The rect of a child that a layout group places: only its size counts."""
    return rect((0, 0), (0, 0), (0, 0), (0, 0), (w, h))


def call(target, method, arg=None):
    c = {"target": target, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


class Builder:
    def __init__(self, full):
        self.full = full  # with the app's own components and their bindings

    def app_calls(self, *calls):
        return list(calls) if self.full else []


CANVAS = "/Canvas"
KEYBOARD = CANVAS + "/Keyboard"
KEYS_PANEL = KEYBOARD + "/Viewport/keysPanel"
TOP_BAR = CANVAS + "/TopBar"
PANELS = CANVAS + "/Panels"
APP = "/AppManager"
FEEL = "/KeyboardFeel"
ACTIVE_KEYS = "/ActiveKeyManager"


def key_name(note):
    return "%s%d" % (NOTE_NAMES[note % 12], note // 12 - 1)


def key_path(note):
    return KEYS_PANEL + "/" + key_name(note)


def white_index(note):
    """Index of a white key among the white keys, or of the white key left of a black one."""
    count = 0
    for n in range(FIRST_NOTE, note):
        if not is_black(n):
            count += 1
    return count


WHITE_COUNT = sum(1 for n in range(FIRST_NOTE, LAST_NOTE + 1) if not is_black(n))


# ---- the keyboard ----------------------------------------------------------------

def key_label(name, value, tag, bottom, size, color, bold=False):
    """A label near the bottom of a white key: `bottom` units above the key's lower edge."""
    return obj(name, [rect((0, 1), (1, 1), (0.5, 1), (0, -bottom), (0, size + 10)),
                      text(value, size, color, "middleCenter", bold=bold, shrink=True)], tag=tag)


def white_key(b, note):
    name = key_name(note)
    letter = NOTE_NAMES[note % 12]
    octave = note // 12 - 1
    i = white_index(note)
    components = [
        rect((i / WHITE_COUNT, 0), ((i + 1) / WHITE_COUNT, 1), (0.5, 0.5), (0, 0), (-KEY_GAP, 0)),
        image(WHITE_KEY_COLORS["defaultColor"], radius=7, corners="bottom", shade=0.10),
        hold_control(b, note),
    ]
    components += voice_components(b, note, WHITE_KEY_COLORS)
    children = [
        # Covers the gap to the next key, so a finger between two keys still plays one.
        obj("Hit", [rect((0, 0), (1, 1), (0.5, 0.5), (0, 0), (KEY_GAP, 0)), image("#00000000")]),
        # The front edge of the key.
        obj("Lip", [rect((0, 1), (1, 1), (0.5, 1), (0, 0), (0, 14)), image("#0000001a", radius=7, corners="bottom", raycast=False)]),
        key_label("DoReMi", SOLFEGE[letter], "DoReMi", 26, 17, LABEL_ON_KEY),
        key_label("CDE1", letter, "CDE1", 26, 19, LABEL_ON_KEY, bold=True),
        key_label("CDE2", letter, "CDE2", 56, 15, LABEL_ON_KEY_LIGHT, bold=True),
    ]
    if letter == "C":
        children.append(key_label("OnlyDo", "Do%d" % octave, "OnlyDo", 26, 16, LABEL_ON_KEY, bold=True))
        children.append(key_label("OnlyC", "C%d" % octave, "OnlyC", 26, 16, LABEL_ON_KEY, bold=True))
    children.append(key_hint(note, LABEL_ON_KEY, "#0000000f", (0.5, BLACK_LENGTH + 0.04)))
    return obj(name, components, children)


def key_hint(note, color, cap, at):
    """The computer key that plays a key, on a small key cap: shown while the
    Keyboard panel's "Computer keys" option is on (KeyLabelOptionsScript)."""
    return obj("Hint", [rect(at, at, (0.5, 0), (0, 0), (30, 26)), image(cap, radius=5, raycast=False)], [
        obj("Key", [stretch(), text(KEY_CHARS.get(KEY_MAP[note], KEY_MAP[note]), 15, color, "middleCenter", bold=True)]),
    ], active=False)


def black_key_span(note):
    centre = white_index(note) + BLACK_OFFSET[note % 12]  # the line between the white neighbours, shifted
    return (centre - BLACK_WIDTH / 2) / WHITE_COUNT, (centre + BLACK_WIDTH / 2) / WHITE_COUNT


def black_key(b, note):
    x0, x1 = black_key_span(note)
    components = [
        rect((x0, 0), (x1, BLACK_LENGTH), (0.5, 0.5), (0, 0), (0, 0)),
        image(BLACK_KEY_COLORS["defaultColor"], radius=4, corners="bottom", shade=-0.25),
        hold_control(b, note),
    ]
    components += voice_components(b, note, BLACK_KEY_COLORS)
    children = [
        obj("Depth", [rect((0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0)),
                      image("#000000%02x" % round(BLACK_DEPTH * 255), radius=4, corners="bottom", raycast=False)]),
        # A slight sheen down the key and a lighter front bevel.
        obj("Sheen", [rect((0, 0), (0, 1), (0, 0), (3, 0), (4, -18)), image("#ffffff14", fade=0.9, raycast=False)]),
        obj("Bevel", [rect((0, 1), (1, 1), (0.5, 1), (0, -3), (-6, 16)), image("#ffffff24", radius=3, corners="bottom", raycast=False)]),
        key_hint(note, "#eceef2", "#ffffff1a", (0.5, 0.62)),
    ]
    return obj(key_name(note), components, children)


def black_shadow(note):
    x0, x1 = black_key_span(note)
    return obj(key_name(note) + "Shadow", [rect((x0, 0), (x1, BLACK_LENGTH), (0.5, 0.5), (2, 3), (3, 2)),
                                          image("#00000040", radius=5, corners="bottom", fade=0.35, raycast=False)])


def hold_control(b, note):
    path = key_path(note)
    return {"type": "HoldControl", "group": "keys",
            "onPress": b.app_calls(call(path, "KeyScript.TouchPlay")),  # full level unless touch dynamics are on
            "onRelease": b.app_calls(call(path, "KeyScript.SoundStop"))}


def voice_components(b, note, colors):
    if not b.full:
        return []
    script = {"type": "KeyScript", "SoundVolume1": 32, "SoundVolume2": 16, "SoundVolume3": 8}
    for field in ["greyColor", "blueColor", "greenColor", "redColor", "pinkColor", "orangeColor", "yellowColor",
                  "defaultColor", "coloredGrey"]:
        script[field] = colors[field]
    script["key"] = KEY_MAP[note]
    script["note"] = note  # for the MIDI file of a recording
    return [{"type": "AudioSource", "clip": "Piano1/%d" % note, "output": "InstrumentMixer", "volume": 1.0}, script]


def keyboard(b):
    notes = range(FIRST_NOTE, LAST_NOTE + 1)
    keys = [white_key(b, n) for n in notes if not is_black(n)]
    keys.append(obj("BlackKeyShadows", [stretch()], [black_shadow(n) for n in notes if is_black(n)]))
    keys += [black_key(b, n) for n in notes if is_black(n)]
    # The fallboard's shadow over the far end of the keys.
    keys.append(obj("TopShadow", [rect((0, 0), (1, 0), (0.5, 0), (0, 0), (0, 18)), image("#00000073", fade=1, raycast=False)]))
    keys_rect = rect((0, 0), (1, 1), (0, 0), (0, 0), (0, 0))
    keys_rect["minPixelWidth"] = MIN_KEY_PITCH_PX * WHITE_COUNT
    keys_panel = obj("keysPanel", [keys_rect, image("#0b0b0d", raycast=False)], keys)
    viewport = obj("Viewport", [stretch(top=FALLBOARD_H), {"type": "RectMask"}], [keys_panel])
    scroll = KEYBOARD + "/Fallboard/Scroll"
    fallboard = obj("Fallboard", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, FALLBOARD_H)), image("#18191d", shade=0.35)], [
        obj("Brand", [stretch(bottom=20), text("C L A V I S", 22, "#c9a25b", bold=True)]),
        # Shown while the keys are wider than the window: which part is in view; drag it to pan.
        obj("Scroll", [rect((0, 1), (1, 1), (0.5, 1), (0, -11), (-48, 14)),
                       {"type": "Scrollbar", "scrollRect": KEYBOARD, "handle": scroll + "/Track/Handle", "shownWhile": scroll + "/Track"}], [
            obj("Track", [stretch(), image("#2c2f36", radius=7)], [
                obj("Handle", [rect((0, 0), (0.5, 1), (0, 0), (0, 0), (0, 0)), image("#9aa0ab", radius=7, raycast=False)]),
            ], active=False),
        ]),
        obj("Felt", [rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 5)), image("#7c1d27", shade=0.3, raycast=False)]),
    ])
    return obj("Keyboard", [stretch(top=TOP_BAR_H),
                            {"type": "ScrollRect", "content": KEYS_PANEL, "viewport": KEYBOARD + "/Viewport",
                             "horizontal": True, "vertical": False, "scrollSensitivity": 60}],
               [fallboard, viewport])


# The narrowest a tab gets (canvas units): seven tabs and the bar's other controls
# fit on one row at the reference width.
TAB_MIN_W = 80

# ---- controls --------------------------------------------------------------------

def button(b, name, placement, caption, calls, size=17, color=ELEMENT, radius=10, marker=None):
    path_children = [obj("Label", [stretch(left=10, right=10), text(caption, size, TEXT, shrink=True)])]
    if marker:
        path_children.insert(0, obj("Marker", [rect((0, 0), (0, 1), (0, 0), (0, 10), (4, -20)), image(marker, radius=2, raycast=False)]))
    return obj(name, [placement, image(color, radius=radius),
                      {"type": "Button", "targetGraphic": None, "onClick": calls}], path_children)


def choice_button(b, name, placement, caption, toggle_group, on_calls, is_on=False, size=17, marker=None, detail=None):
    """A button of a row of which one is in effect: that one is lit and underlined.
    A detail goes in small type under the caption."""
    if detail:
        children = [obj("Label", [stretch(left=6, top=6, right=6, bottom=30), text(caption, size, TEXT, shrink=True)]),
                    obj("Detail", [stretch(left=6, top=29, right=6, bottom=9), text(detail, 15, TEXT_DIM, shrink=True)])]
    else:
        children = [obj("Label", [stretch(left=10, right=10), text(caption, size, TEXT, shrink=True)])]
    if marker:
        children.insert(0, obj("Marker", [rect((0, 0), (0, 1), (0, 0), (0, 10), (4, -20)), image(marker, radius=2, raycast=False)]))
    children.append(obj("Selected", [rect((0, 1), (1, 1), (0.5, 1), (0, -4), (-28, 3)), image(ACCENT, radius=1, raycast=False)],
                        active=is_on))
    return {"name": name, "components": [placement, image(ELEMENT_ON if is_on else ELEMENT, radius=10),
                                         {"type": "Toggle", "group": toggle_group, "allowSwitchOff": False, "isOn": is_on,
                                          "onOn": on_calls, "colorGraphic": None, "onColor": SELECTED, "offColor": ELEMENT,
                                          "checkmark": None}],
            "children": children}


def with_target(o, path):
    for c in o["components"]:
        if c["type"] in ("Button", "Toggle", "Slider", "Dropdown"):
            c["targetGraphic"] = path
        if c["type"] == "Toggle" and "colorGraphic" in c and c["colorGraphic"] is None:
            c["colorGraphic"] = path
            c["checkmark"] = path + "/Selected"
    return o


def slider(path, name, placement, lo, hi, value, calls, whole=False, value_format=None, decimals=0, reset=None):
    value_text = None
    children = [
        obj("Track", [rect((0, 0.5), (1, 0.5), (0.5, 0.5), (0, 0), (-28, 8)), image(TRACK, radius=4, raycast=False)], [
            obj("Fill", [rect((0, 0), (1, 1), (0, 0), (0, 0), (0, 0)), image(ACCENT, radius=4, raycast=False)]),
            obj("Handle", [rect((1, 0.5), (1, 0.5), (0.5, 0.5), (0, 0), (26, 26)), image("#f4f5f7", radius=13, shade=0.12)]),
        ]),
    ]
    s = {"type": "Slider", "minValue": lo, "maxValue": hi, "value": value, "wholeNumbers": whole,
         "onValueChanged": calls, "fillRect": path + "/Track/Fill", "handleRect": path + "/Track/Handle",
         "targetGraphic": path + "/Track/Handle"}
    if reset is not None:
        s["resetOnDoubleClick"] = True
        s["resetValue"] = reset
    if value_format:
        s["valueText"] = path + "/Value"
        s["valueFormat"] = value_format
        s["valueDecimals"] = decimals
        value_text = obj("Value", [rect((1, 0), (1, 0), (1, 1), (-14, -2), (120, 26)), text("", 16, TEXT_DIM, "lowerRight")])
    if value_text:
        children.append(value_text)
    return obj(name, [placement, image("#00000000"), s], children)


def switch(path, name, placement, caption, on_calls, off_calls, is_on=False):
    return obj(name, [placement], [
        obj("Caption", [rect((0, 0), (1, 1), (0, 0), (0, 0), (-70, 0)), text(caption, 18, TEXT, "middleLeft")]),
        obj("Switch", [rect((1, 0.5), (1, 0.5), (1, 0.5), (0, 0), (56, 30)), image("#4a4f5a", radius=15),
                       {"type": "Toggle", "isOn": is_on, "onOn": on_calls, "onOff": off_calls,
                        "targetGraphic": path + "/Switch", "colorGraphic": path + "/Switch",
                        "onColor": ACCENT, "offColor": "#4a4f5a",
                        "checkmark": path + "/Switch/KnobOn", "offmark": path + "/Switch/KnobOff"}], [
            obj("KnobOn", [rect((1, 0.5), (1, 0.5), (1, 0.5), (-3, 0), (24, 24)), image("#ffffff", radius=12, shade=0.08, raycast=False)],
                active=is_on),
            obj("KnobOff", [rect((0, 0.5), (0, 0.5), (0, 0.5), (3, 0), (24, 24)), image("#d9dbe0", radius=12, shade=0.08, raycast=False)],
                active=not is_on),
        ]),
    ])


def dropdown(path, name, placement, options, calls):
    return obj(name, [placement, image(ELEMENT, radius=10),
                      {"type": "Dropdown", "options": options, "value": 0, "captionText": path + "/Caption",
                       "onValueChanged": calls, "targetGraphic": path, "itemHeight": 40, "fontSize": 18,
                       "listColor": "#262a32", "itemColor": "#262a32", "selectedColor": "#3d4350", "textColor": TEXT}], [
        obj("Caption", [stretch(left=16, right=40), text(options[0] if options else "", 18, TEXT, "middleLeft", shrink=True)]),
        obj("Arrow", [rect((1, 0), (1, 1), (1, 0), (-12, 0), (24, 0)), text("\u25be", 18, TEXT_DIM)]),
    ])


# ---- panels ----------------------------------------------------------------------
#
# A panel is a sheet that slides down from under the top bar, as tall as its
# content needs and at most as tall as the room below the bar; what does not fit
# scrolls. Inside, layout groups place the controls for the window's width: rows
# that wrap, grids that take as many columns as fit.
#
#   /Canvas/Panels/<Panel>                ColumnLayout (fitHeight), Title and Done
#   /Canvas/Panels/<Panel>/Body           the scroll view (RectMask, ScrollRect)
#   /Canvas/Panels/<Panel>/Body/Content   the controls, in groups per section

PANEL_MARGIN = 20
PANEL_GAP = 8           # between the top bar and an open panel
PANEL_HEAD = 60         # title and Done
PANEL_PAD = 24          # left and right of the content


def panel_path(name):
    return PANELS + "/" + name


def content_path(name):
    return panel_path(name) + "/Body/Content"


def panel_scroll_bar(path):
    """Down the panel's right edge beside its Body, shown while the content is taller
    than the view: where in it you are; drag it to scroll."""
    bar = path + "/ScrollBar"
    return obj("ScrollBar", [rect((1, 0), (1, 1), (1, 0), (-4, PANEL_HEAD), (14, -(PANEL_HEAD + 16))),
                             {"type": "Scrollbar", "scrollRect": path + "/Body", "handle": bar + "/Track/Handle",
                              "shownWhile": bar + "/Track", "vertical": True},
                             layout_element(ignore=True)], [
        obj("Track", [rect((0.5, 0), (0.5, 1), (0.5, 0), (0, 0), (6, 0)), image("#2c2f36", radius=3)], [
            obj("Handle", [rect((0, 0), (1, 0.5), (0, 0), (0, 0), (0, 0)), image("#7d838f", radius=3, raycast=False)]),
        ], active=False),
    ])


def panel(name, title, tab_path, content_group, sections):
    """A sheet hidden above the room under the top bar (pivot at its bottom edge),
    shown by moving its pivot to its top edge."""
    path = panel_path(name)
    content_group["fitHeight"] = True
    head = [
        obj("Title", [top_left(PANEL_PAD, 14, 400, 32), text(title, 22, TEXT, "middleLeft", bold=True), layout_element(ignore=True)]),
        with_target(obj("Done", [top_right(16, 14, 96, 36), image(ELEMENT, radius=10),
                                 {"type": "Button", "onClick": [call(tab_path, "Toggle.TurnOff")]}, layout_element(ignore=True)],
                        [obj("Label", [stretch(), text("Done", 17, TEXT)])]), path + "/Done"),
    ]
    content = obj("Content", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 100)), content_group], sections)
    head.append(panel_scroll_bar(path))
    body = obj("Body", [sized(100, 100), image("#00000000"), {"type": "RectMask"},
                        {"type": "ScrollRect", "content": path + "/Body/Content", "horizontal": False, "vertical": True,
                         "scrollSensitivity": 60},
                        layout_element(min_h=48, flex_h=1)], [content])
    closed = {"anchoredPosition": [0, 0], "pivot": [0.5, 1]}
    open_ = {"anchoredPosition": [0, PANEL_GAP], "pivot": [0.5, 0]}
    return obj(name, [
        rect((0, 0), (1, 0), (0.5, 1), closed["anchoredPosition"], (-2 * PANEL_MARGIN, 200)),
        image(PANEL, radius=16, shade=0.06),
        # Escape closes the open panel (after an open dropdown list), also while its tab
        # waits behind the compact bar's menu.
        {"type": "EscapeAction", "whileOn": tab_path, "onEscape": [call(tab_path, "Toggle.TurnOff")]},
        group("ColumnLayout", padding=(0, PANEL_HEAD, 0, 16), fit=True, fit_margin=PANEL_GAP + 12),
        {"type": "Animator", "clips": [
            {"name": "Open", "duration": 0.28, "easing": "easeOut", "tracks": [
                {"property": "anchoredPosition", "to": open_["anchoredPosition"]}, {"property": "pivot", "to": open_["pivot"]}]},
            {"name": "Close", "duration": 0.22, "easing": "easeIn", "tracks": [
                {"property": "anchoredPosition", "to": closed["anchoredPosition"]}, {"property": "pivot", "to": closed["pivot"]}]},
        ]},
    ], [body] + head)


def caption_row(name, caption, height=28):
    return obj(name, [sized(300, height), text(caption, 17, TEXT, "lowerLeft"), layout_element(min_w=120)])


def section_title(name, caption, height=30):
    return obj(name, [sized(300, height), text(caption, 15, TEXT_DIM, "lowerLeft", bold=True), layout_element(min_w=120)])


def group_heading(name, caption):
    """A heading over a group of captioned controls: larger and lighter than their
    own captions, with room above and below so that it never runs into them."""
    return obj(name, [sized(300, 52), text(caption, 17, TEXT, "middleLeft", bold=True), layout_element(min_w=120)])


FAMILY_COLORS = {"Pianos": "#f0b03f", "Bells": "#4fc3c9", "Flutes": "#7ccf7a", "Others": "#b18cf0"}


def family_section(family, color, buttons, max_columns):
    """A family's name beside its grid of buttons, or above them when the panel is narrow."""
    return obj(family, [sized(100, 44), group("RowLayout", spacing=(10, 6), wrap=True)], [
        obj("Title", [sized(120, 44), text(family, 18, color, "middleLeft", bold=True),
                      layout_element(min_w=120, pref_w=120)]),
        obj("Grid", [sized(100, 44), group("GridLayout", spacing=(10, 10), cellSize=[172, 44], maxColumns=max_columns),
                     layout_element(min_w=172 * 2 + 10, flex_w=1)], buttons),
    ])


def instruments_panel(b):
    families = []
    for family, prefix, captions in INSTRUMENT_FAMILIES:
        grid_path = content_path("Instruments") + "/" + family + "/Grid"
        buttons = []
        for i, caption in enumerate(captions):
            name = "%s%d" % (prefix, i + 1)
            # The scene starts with the first piano's samples on the keys.
            btn = choice_button(b, name, sized(170, 44), caption, "instruments",
                                b.app_calls(call(ACTIVE_KEYS, "ActiveKeyManagerScript.%sSet" % name)),
                                is_on=(name == "Piano1"), size=16, marker=FAMILY_COLORS[family])
            buttons.append(with_target(btn, grid_path + "/" + name))
        families.append(family_section(family, FAMILY_COLORS[family], buttons, max_columns=6))
    return panel("Instruments", "Instruments", TOP_BAR + "/Tabs/Instruments",
                 group("ColumnLayout", padding=(PANEL_PAD, 0, PANEL_PAD, 0), spacing=12), families)


# A sustain button: its name over its release time, both readable (at least 11
# pixels at the smallest canvas scale).
SUSTAIN_CELL = (112, 62)


def sound_panel(b):
    base = content_path("Sound")
    levels = []
    starts = mixer_starts()
    gain = lambda db: round(10 ** (db / 20.0), 6)
    rows = [("InstrumentVolume", "Instrument volume", 0.0001, 1.0, gain(starts["InstrumentVolume"]), "InstrumentVolume", False,
             "{percent} %", 0),
            ("AccompanimentVolume", "Accompaniment volume", 0.0001, 1.0, gain(starts["DrumVolume"]), "DrumVolume", False,
             "{percent} %", 0),
            ("Tempo", "Tempo", 60, 180, starts["DrumBPM"], "DrumBPM", True, "{value} BPM", 0)]
    for name, caption, lo, hi, value, op, whole, fmt, decimals in rows:
        levels.append(caption_row(name + "Caption", caption))
        calls = b.app_calls(call(APP, "AppManagerScript." + op)) + (loop_tempo_followers() if name == "Tempo" else [])
        levels.append(slider(base + "/Levels/" + name, name, sized(300, 40), lo, hi, value,
                             calls, whole=whole, value_format=fmt, decimals=decimals))
    effects = []
    for caption, param in EFFECTS:
        effects.append(switch(base + "/Controls/Effects/" + param, param, sized(200, 36), caption,
                              b.app_calls(call(APP, "AppManagerScript.%sOn" % param)),
                              b.app_calls(call(APP, "AppManagerScript.%sOff" % param)),
                              is_on=starts[param] == EFFECT_ON_VALUES[param]))
    sustain = []
    for mode, caption, seconds in SUSTAIN_BUTTONS:
        name = "Sustain%d" % mode
        btn = choice_button(b, name, sized(SUSTAIN_CELL[0], SUSTAIN_CELL[1]), caption, "sustain",
                            b.app_calls(call(APP, "AppManagerScript.SustainMode", mode)), size=16,
                            detail="%.1f s release" % seconds)
        sustain.append(with_target(btn, base + "/Controls/Sustain/" + name))
    sections = [
        obj("Levels", [sized(520, 100), group("ColumnLayout", spacing=4), layout_element(min_w=300, pref_w=520, flex_w=1)], levels),
        # As wide as the five sustain buttons side by side.
        obj("Controls", [sized(600, 100), group("ColumnLayout", spacing=6),
                         layout_element(min_w=300, pref_w=5 * SUSTAIN_CELL[0] + 4 * 8, flex_w=1)], [
            section_title("EffectsTitle", "EFFECTS"),
            obj("Effects", [sized(100, 36), group("GridLayout", spacing=(40, 12), cellSize=[190, 36], maxColumns=2)], effects),
            section_title("SustainTitle", "SUSTAIN", 40),
            obj("Sustain", [sized(100, 44), group("GridLayout", spacing=(8, 8), cellSize=list(SUSTAIN_CELL), maxColumns=5)], sustain),
        ]),
    ]
    return panel("Sound", "Sound", TOP_BAR + "/Tabs/Sound",
                 group("RowLayout", padding=(PANEL_PAD, 0, PANEL_PAD, 0), spacing=(60, 20), wrap=True),
                 sections)


def dynamics_cells(b, feel):
    """The Keyboard panel's touch dynamics and soft-notes-darker switches (off by default); each caption says what it does."""
    return [
        obj("Touch", [sized(260, 78)], [
            obj("Title", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)), text("TOUCH DYNAMICS", 15, TEXT_DIM, "middleLeft", bold=True)]),
            switch(feel + "/Touch/TouchSwitch", "TouchSwitch", rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 46)),
                   "Key front loud, back soft", b.app_calls(call(FEEL, "KeyboardFeelScript.TouchDynamicsOn")),
                   b.app_calls(call(FEEL, "KeyboardFeelScript.TouchDynamicsOff"))),
        ]),
        obj("Darker", [sized(260, 78)], [
            obj("Title", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)), text("SOFT NOTES DARKER", 15, TEXT_DIM, "middleLeft", bold=True)]),
            switch(feel + "/Darker/DarkerSwitch", "DarkerSwitch", rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 46)),
                   "Tone follows how hard you play", b.app_calls(call(FEEL, "KeyboardFeelScript.SoftNotesDarkerOn")),
                   b.app_calls(call(FEEL, "KeyboardFeelScript.SoftNotesDarkerOff"))),
        ]),
    ]


def keyboard_panel(b):
    base = content_path("Keyboard")
    choices = [("KeyLabels", "KeyNameDropdown", "KEY LABELS", LABEL_OPTIONS, "KeyNameSelect"),
               ("ColourScheme", "ColoredDropdown", "COLOUR SCHEME", SCHEME_OPTIONS, "KeyColored"),
               ("PressedColour", "KeyColorDropdown", "PRESSED COLOUR", PRESSED_OPTIONS, "KeyColor")]
    cells = []
    for cell, name, caption, options, op in choices:
        path = base + "/Choices/" + cell + "/" + name
        children = [
            obj("Title", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)), text(caption, 15, TEXT_DIM, "middleLeft", bold=True)]),
            dropdown(path, name, rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 46)), options,
                     b.app_calls(call(APP, "AppManagerScript." + op))),
        ]
        if cell == "PressedColour":
            # While a scheme is on, pressed keys turn grey whatever this says.
            children.append(obj("SchemeNote", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)),
                                               text("grey under a scheme", 15, ACCENT, "middleRight", shrink=True)], active=False))
        cells.append(obj(cell, [sized(260, 78)], children))
    # How the keys respond: all off by default, so the keyboard plays as it always did.
    feel = base + "/Feel"
    feel_cells = [
        obj("Velocity", [sized(260, 78)], [
            obj("Title", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)), text("VELOCITY (MIDI)", 15, TEXT_DIM, "middleLeft", bold=True)]),
            dropdown(feel + "/Velocity/VelocityDropdown", "VelocityDropdown", rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 46)),
                     VELOCITY_OPTIONS, b.app_calls(call(FEEL, "KeyboardFeelScript.VelocityCurveSelect"))),
        ]),
        obj("Pedal", [sized(260, 78)], [
            obj("Title", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)), text("SUSTAIN PEDAL", 15, TEXT_DIM, "middleLeft", bold=True)]),
            switch(feel + "/Pedal/PedalSwitch", "PedalSwitch", rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 46)),
                   "Space bar, MIDI CC 64", b.app_calls(call(FEEL, "KeyboardFeelScript.SustainPedalOn")),
                   b.app_calls(call(FEEL, "KeyboardFeelScript.SustainPedalOff"))),
        ]),
        obj("Transpose", [sized(260, 78)], [
            obj("Title", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)), text("MIDI TRANSPOSE", 15, TEXT_DIM, "middleLeft", bold=True)]),
            slider(feel + "/Transpose/TransposeSlider", "TransposeSlider", rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 46)), -2, 2, 0,
                   b.app_calls(call(FEEL, "KeyboardFeelScript.MidiTransposeSet")), whole=True,
                   value_format="{value} octaves", reset=0),
        ]),
        # Silences every key at once, whoever holds it (also the Backspace key).
        obj("Panic", [sized(260, 78)], [
            obj("Title", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)), text("STUCK NOTES", 15, TEXT_DIM, "middleLeft", bold=True)]),
            with_target(button(b, "PanicButton", rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 46)), "Panic: all notes off",
                               b.app_calls(call(MIDI_PLAY, "MidiPlayScript.Panic")), size=16),
                        feel + "/Panic/PanicButton"),
        ]),
    ]
    sections = [
        obj("Choices", [sized(100, 78), group("GridLayout", spacing=(24, 16), cellSize=[240, 78], maxColumns=3)], cells),
        obj("Where", [sized(100, 78), group("GridLayout", spacing=(24, 16), cellSize=[240, 78], maxColumns=3)], where_cells(b)),
        group_heading("FeelTitle", "FEEL"),
        obj("Feel", [sized(100, 78), group("GridLayout", spacing=(24, 16), cellSize=[240, 78], maxColumns=3)],
            feel_cells + dynamics_cells(b, base + "/Feel")),
        section_title("ZoomTitle", "KEY WIDTH (double-click: back to fit)", 40),
        slider(base + "/Zoom", "Zoom", sized(300, 40), 0, 600, 0, b.app_calls(call(APP, "AppManagerScript.KeyMagnif")),
               value_format="{percent} %", reset=0),
    ]
    return panel("Keyboard", "Keyboard", TOP_BAR + "/Tabs/Keyboard",
                 group("ColumnLayout", padding=(PANEL_PAD, 0, PANEL_PAD, 0), spacing=4), sections)


LABEL_OPTIONS_OBJECT = "/KeyLabelOptions"


def where_cells(b):
    """Where am I on the keyboard: octave numbers on the labels, computer keys on the keys."""
    base = content_path("Keyboard") + "/Where"
    cells = []
    for cell, title, caption, op in (("Octaves", "OCTAVE NUMBERS", "On the labels (C4)", "OctaveNumbers"),
                                     ("Hints", "COMPUTER KEYS", "On each key", "ComputerKeys")):
        cells.append(obj(cell, [sized(260, 78)], [
            obj("Title", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)), text(title, 15, TEXT_DIM, "middleLeft", bold=True)]),
            switch(base + "/" + cell + "/" + cell + "Switch", cell + "Switch", rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 46)), caption,
                   b.app_calls(call(LABEL_OPTIONS_OBJECT, "KeyLabelOptionsScript.%sOn" % op)),
                   b.app_calls(call(LABEL_OPTIONS_OBJECT, "KeyLabelOptionsScript.%sOff" % op))),
        ]))
    return cells


def label_options_object():
    """The labels that can carry their octave, their two texts, and the keys' hints."""
    labels, plain, octave = [], [], []
    for note in range(FIRST_NOTE, LAST_NOTE + 1):
        if is_black(note):
            continue
        letter = NOTE_NAMES[note % 12]
        number = note // 12 - 1
        for group, value in (("DoReMi", SOLFEGE[letter]), ("CDE1", letter), ("CDE2", letter)):
            labels.append(key_path(note) + "/" + group)
            plain.append(value)
            octave.append("%s%d" % (value, number))
    hints = [key_path(n) + "/Hint" for n in range(FIRST_NOTE, LAST_NOTE + 1)]
    return obj("KeyLabelOptions", [{"type": "KeyLabelOptionsScript", "labels": labels, "plainTexts": plain, "octaveTexts": octave,
                                    "keyHints": hints}])


MIDI_PLAY = "/MidiPlay"
LOOPS = "/DrumManager"
LOOP_COLORS = {"Drums": "#e0705a", "Chords": "#5aa0e0"}


def loops_panel(b):
    """Play/stop (two buttons in one place: the loop player shows one of them), the
    last chosen loop's name, and a grid each of drum and chord loops."""
    base = content_path("Loops")
    transport_path = base + "/Transport"
    play_stop = obj("PlayStop", [sized(140, 44), layout_element(min_w=140, pref_w=140)], [
        with_target(button(b, "Play", stretch(), "\u25b6  Play", b.app_calls(call(LOOPS, "DrumManagerScript.PlayOrStopDrums")),
                           color=ELEMENT_ON), transport_path + "/PlayStop/Play"),
        dict(with_target(button(b, "Stop", stretch(), "\u25a0  Stop", b.app_calls(call(LOOPS, "DrumManagerScript.PlayOrStopDrums")),
                                color=ELEMENT_ON), transport_path + "/PlayStop/Stop"), active=False),
    ])
    info = obj("Info", [sized(300, 44), text("Drum 1 Active", 19, TEXT, "middleLeft", shrink=True),
                        layout_element(min_w=200, pref_w=400, flex_w=1)])
    sections = [obj("Transport", [sized(100, 44), group("RowLayout", spacing=(16, 8), wrap=True)],
                    [play_stop, info, loop_tempo(b, transport_path)]), follow_chords(b, base + "/Follow")]
    for family, prefix, captions in (("Drums", "Drum", DRUM_LOOPS), ("Chords", "Chord", CHORD_LOOPS)):
        grid_path = base + "/" + family + "/Grid"
        buttons = []
        for i, caption in enumerate(captions):
            name = "%s%d" % (prefix, i + 1)
            buttons.append(loop_button(b, grid_path, name, caption, LOOP_COLORS[family]))
        sections.append(family_section(family, LOOP_COLORS[family], buttons, max_columns=4))
    return panel("Loops", "Loops", TOP_BAR + "/Tabs/Loops",
                 group("ColumnLayout", padding=(PANEL_PAD, 0, PANEL_PAD, 0), spacing=12), sections)


# "Follow my chords": the lowest keys read as chords, which the loops then play
# (ChordFollowScript on /ChordFollow; the switch shows the stored "FollowChords").
CHORD_FOLLOW = "/ChordFollow"
FOLLOW_HINT = ("Hold a chord on C2\u2013B2 (MIDI: below the split) and the loops play it from the next beat. "
               "One key: major; with a black key below it: minor; with a white key below it: seventh.")


def follow_chords(b, path):
    switch_row = switch(path + "/FollowSwitch", "FollowSwitch", sized(260, 44), "Follow my chords",
                        b.app_calls(call(CHORD_FOLLOW, "ChordFollowScript.FollowChordsOn")),
                        b.app_calls(call(CHORD_FOLLOW, "ChordFollowScript.FollowChordsOff")))
    switch_row["components"].append(layout_element(min_w=240, pref_w=260))
    chord = obj("Chord", [sized(90, 44), text("", 22, ACCENT, "middleLeft", bold=True), layout_element(min_w=90, pref_w=90)])
    hint = obj("Hint", [sized(300, 44), text(FOLLOW_HINT, 14, TEXT_DIM, "middleLeft", wrap=True),
                        layout_element(min_w=260, pref_w=520, flex_w=1, fit_text=True)])
    # A MIDI keyboard's chord keys: those below the split point (C3 unless moved).
    split = slider(path + "/Split", "Split", sized(240, 44), 25, 96, 48,
                   b.app_calls(call(CHORD_FOLLOW, "ChordFollowScript.ChordSplitSet")), whole=True)
    split["components"].append(layout_element(min_w=200, pref_w=240))
    split_label = obj("SplitLabel", [sized(130, 44), text("MIDI: below C3", 16, TEXT_DIM, "middleLeft"),
                                     layout_element(min_w=130, pref_w=130)])
    return obj("Follow", [sized(100, 44), group("RowLayout", spacing=(16, 8), wrap=True)],
               [switch_row, chord, split_label, split, hint])


def chord_follow_object():
    return obj("ChordFollow", [{"type": "ChordFollowScript", "chordKeys": [key_path(n) for n in range(FIRST_NOTE, FIRST_NOTE + 12)],
                                "chordLabels": [content_path("Loops") + "/Follow/Chord", LOOP_STRIP + "/Chord"],
                                "loopSource": LOOPS, "splitSlider": content_path("Loops") + "/Follow/Split",
                                "splitLabel": content_path("Loops") + "/Follow/SplitLabel",
                                "followSwitch": content_path("Loops") + "/Follow/FollowSwitch/Switch",
                                "hint": content_path("Loops") + "/Follow/Hint"}])


# ---- what the loop player plays ----------------------------------------------------
#
# The chosen loop's button is lit and underlined, and a strip docked at the bottom
# names the running loop and its tempo with a stop button, in view with the panels
# closed (LoopIndicatorScript, from the loop player's source). The tempo slider
# beside the loops is linked to the one in the Sound panel (SliderLink).

LOOP_STRIP = CANVAS + "/LoopStrip"
LOOP_STRIP_H = 52
LOOP_TEMPO = content_path("Loops") + "/Transport/Tempo"
SOUND_TEMPO = content_path("Sound") + "/Levels/Tempo"


def loop_button(b, grid_path, name, caption, color):
    path = grid_path + "/" + name
    btn = button(b, name, sized(170, 44), caption, b.app_calls(call(LOOPS, "DrumManagerScript.%sActive" % name)),
                 size=16, marker=color)
    btn["children"].append(obj("Selected", [rect((0, 1), (1, 1), (0.5, 1), (0, -4), (-28, 3)),
                                            image(ACCENT, radius=1, raycast=False)], active=False))
    return with_target(btn, path)


def loop_tempo(b, transport_path):
    """The accompaniment's tempo, beside the loops: it moves the Sound panel's tempo
    slider (which sets the tempo) and follows it."""
    path = transport_path + "/Tempo"
    tempo = slider(path, "Tempo", sized(300, 44), 60, 180, mixer_starts()["DrumBPM"], [call(path, "SliderLink.Push")],
                   whole=True, value_format="Tempo {value} BPM")
    tempo["components"].append({"type": "SliderLink", "other": SOUND_TEMPO})
    tempo["components"].append(layout_element(min_w=280, pref_w=340))
    # The value beside the track rather than above it (the row is the panel's first).
    for child in tempo["children"]:
        if child["name"] == "Track":
            child["components"][0] = rect((0, 0.5), (1, 0.5), (0, 0.5), (14, 0), (-158, 8))
        if child["name"] == "Value":
            child["components"][0] = rect((1, 0.5), (1, 0.5), (1, 0.5), (-4, 0), (136, 30))
            child["components"][1] = text("", 16, TEXT_DIM, "middleRight")
    return tempo


def loop_tempo_followers():
    """Calls of the Sound panel's tempo slider that keep the loops' one with it."""
    return [call(LOOP_TEMPO, "SliderLink.Pull")]


def loop_strip(b):
    """Shown while a loop plays (by LoopIndicatorScript); docked above the notices."""
    stop = with_target(obj("Stop", [rect((1, 0.5), (1, 0.5), (1, 0.5), (-10, 0), (96, 38)), image(ELEMENT_ON, radius=10),
                                    {"type": "Button", "onClick": b.app_calls(call(LOOPS, "DrumManagerScript.PlayOrStopDrums"))}],
                           [obj("Label", [stretch(), text("\u25a0  Stop", 16, TEXT)])]), LOOP_STRIP + "/Stop")
    return obj("LoopStrip", [sized(100, LOOP_STRIP_H), image("#1c1f25", shade=0.2), layout_element(pref_h=LOOP_STRIP_H, dock="bottom")], [
        obj("Border", [rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 1)), image("#2e333c", raycast=False)]),
        obj("Stripe", [rect((0, 0), (0, 1), (0, 0), (12, 12), (4, -24)), image(ACCENT, radius=2, raycast=False)]),
        obj("Name", [stretch(left=26, right=186), text("", 17, TEXT, "middleLeft", shrink=True)]),
        # The chord the loops follow (empty while "Follow my chords" is off).
        obj("Chord", [rect((1, 0), (1, 1), (1, 0), (-116, 0), (64, 0)), text("", 19, ACCENT, "middleRight", bold=True)]),
        stop,
    ], active=False)


def loop_indicator(b):
    grids = content_path("Loops")
    buttons = ["%s/%s/Grid/%s%d" % (grids, family, prefix, i + 1)
               for family, prefix, captions in (("Drums", "Drum", DRUM_LOOPS), ("Chords", "Chord", CHORD_LOOPS))
               for i in range(len(captions))]
    return obj("LoopIndicator", [
        {"type": "LoopIndicatorScript", "audioSource": LOOPS,
         "loops": ["Loops/Drum%d" % (i + 1) for i in range(len(DRUM_LOOPS))] +
                  ["Loops/Chord%d" % (i + 1) for i in range(len(CHORD_LOOPS))],
         "names": ["Drums: " + c for c in DRUM_LOOPS] + ["Chords: " + c for c in CHORD_LOOPS],
         "buttons": buttons, "marks": [p + "/Selected" for p in buttons],
         "markedColor": SELECTED, "plainColor": ELEMENT,
         "tempoSlider": SOUND_TEMPO, "strip": LOOP_STRIP, "stripText": LOOP_STRIP + "/Name", "chordFollow": CHORD_FOLLOW}])


def project_version():
    """The version in the top CMakeLists.txt (project(Clavis VERSION x.y ...))."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "CMakeLists.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("project(") and " VERSION " in line:
                return line.split(" VERSION ")[1].split()[0].rstrip(")")
    return "0"


KEY_CHARS = {"Comma": ",", "Period": ".", "Semicolon": ";", "Slash": "/", "Minus": "-",
             "LeftBracket": "[", "RightBracket": "]"}


def keyboard_map_text():
    """Which computer key plays which note, an octave a line."""
    lines = []
    for octave_start in range(FIRST_NOTE, LAST_NOTE + 1, 12):
        notes = [n for n in range(octave_start, min(octave_start + 12, LAST_NOTE + 1))]
        pairs = ["%s %s" % (SHARP_NAMES[n % 12] + str(n // 12 - 1), KEY_CHARS.get(KEY_MAP[n], KEY_MAP[n])) for n in notes]
        lines.append("   ".join(pairs))
    return "\n".join(lines)


# The About panel's in-page links: visible text -> the object they scroll to.
ABOUT_LICENCES_LINK = "licence texts"
ABOUT_TOP_LINK = "Back to the top"

ABOUT_INTRO = (
    "Clavis {version} is a piano of 37 keys, C2 to C5, that you play with the mouse, a touch screen, "
    "the computer keyboard or a MIDI keyboard. Its 36 instruments come from General MIDI SoundFonts, "
    "rendered note by note by <link=\"https://www.fluidsynth.org/\">FluidSynth</link>; beside them it plays "
    "accompaniment loops and has reverb, two delays and a flanger. The credits and the "
    "<link=\"licences\">" + ABOUT_LICENCES_LINK + "</link> of what it is built with are below.")

ABOUT_CREDITS = (
    "Sound: <link=\"https://www.fluidsynth.org/\">FluidSynth</link> plays the "
    "<link=\"https://packages.debian.org/bookworm/fluid-soundfont-gm\">Fluid R3 GM SoundFont</link> by Frank Wen and the "
    "<link=\"https://packages.debian.org/bookworm/timgm6mb-soundfont\">TimGM6mb SoundFont</link> by Tim Brechbill; "
    "<link=\"https://www.surina.net/soundtouch/\">SoundTouch</link> stretches the loops and "
    "<link=\"https://libsndfile.github.io/libsndfile/\">libsndfile</link> reads and writes sound files.\n"
    "Audio and MIDI: <link=\"https://jackaudio.org/\">JACK</link> and "
    "<link=\"https://www.music.mcgill.ca/~gary/rtmidi/\">RtMidi</link> by Gary P. Scavone.\n"
    "Window, drawing and text: <link=\"https://www.libsdl.org/\">SDL 2</link> with SDL_ttf and SDL_image, "
    "<link=\"https://www.freedesktop.org/wiki/Software/fontconfig/\">Fontconfig</link> and the "
    "<link=\"https://dejavu-fonts.github.io/\">DejaVu fonts</link>.\n"
    "Data: <link=\"https://github.com/nlohmann/json\">JSON for Modern C++</link> by Niels Lohmann.")

ABOUT_LICENCES = (
    "FluidSynth, JACK, SoundTouch and libsndfile: GNU Lesser General Public License, version 2.1 or later. "
    "You may use, study, share and change them; changed versions of these libraries must be shared under the same licence.\n"
    "SDL 2, SDL_ttf and SDL_image: zlib licence. Free for any use; the origin must not be misrepresented, "
    "changed versions must be marked as such, and the notice must stay with the source.\n"
    "Fluid R3 GM SoundFont, JSON for Modern C++, RtMidi and Fontconfig: MIT-style licences. Free for any use, "
    "with the copyright and permission notice kept in copies.\n"
    "TimGM6mb SoundFont: GNU General Public License, version 2.\n"
    "DejaVu fonts: the Bitstream Vera licence with the DejaVu changes. Free to use and share; changed fonts must be renamed.\n"
    "The full text of each licence comes with its package (on Debian: /usr/share/doc/PACKAGE/copyright). "
    "<link=\"top\">" + ABOUT_TOP_LINK + "</link>")


def about_panel(b):
    """What Clavis is, its version, its keyboard map, and the credits and licences of
    what it is built with. Web links open in the browser; the two others scroll."""
    path = panel_path("About")
    base = content_path("About")
    sections = [
        obj("Intro", [sized(900, 150), rich_text(ABOUT_INTRO.format(version=project_version())),
                      {"type": "TMPLinkScript"} if b.full else None, layout_element(min_w=280, flex_w=1, fit_text=True)]),
        section_title("KeyMapTitle", "KEYBOARD MAP"),
        obj("KeyMap", [sized(900, 110), text(keyboard_map_text() + "\nF11: full screen", 16, TEXT, "upperLeft", wrap=True),
                       layout_element(min_w=280, flex_w=1, fit_text=True)]),
        section_title("CreditsTitle", "CREDITS"),
        obj("Credits", [sized(900, 210), rich_text(ABOUT_CREDITS, 17), {"type": "TMPLinkScript"} if b.full else None,
                        layout_element(min_w=280, flex_w=1, fit_text=True)]),
        section_title("LicencesTitle", "LICENCES"),
        obj("Licences", [sized(900, 330), rich_text(ABOUT_LICENCES, 16, TEXT_DIM), {"type": "TMPLinkScript"} if b.full else None,
                         layout_element(min_w=280, flex_w=1, fit_text=True)]),
    ]
    for section in sections:
        section["components"] = [c for c in section["components"] if c is not None]
    p = panel("About", "About Clavis", TOP_BAR + "/Tabs/About",
              group("ColumnLayout", padding=(PANEL_PAD, 0, PANEL_PAD, 0), spacing=4), sections)
    p["active"] = False
    p["components"].append({"type": "ObjectActivator"})
    if b.full:
        p["components"].append({"type": "CloseAnimationPanels", "animPanel": path, "animSlideTrigger": "Close", "closeValue": 0.3})
        p["components"].append({"type": "AboutPanelScript", "scrollView": path + "/Body",
                                "linkTexts": [ABOUT_LICENCES_LINK, ABOUT_TOP_LINK],
                                "linkTargets": [base + "/LicencesTitle", base + "/Intro"]})
    return p


# ---- the pop-up toolkit's demonstration panel ------------------------------------
#
# Every pop-up of the toolkit with the values typed into the panel, and the answer
# shown (UniversalPopUpTestScript on the panel); below them a form whose dropdowns
# fill themselves with the toolkit's option sets (UniversalDropDownTypes).

MESSAGE_TYPES = ["Normal", "Warning", "Error", "Other (keeps the last type)"]
FORM_SETS = [("Day", "DAY", "DAYS"), ("Month", "MONTH", "MONTH"), ("Year", "YEAR", "YEARS"), ("Hour", "HOUR", "HOUR"),
             ("Minutes", "MINUTES", "MINUTES"), ("Seconds", "SECONDS", "SECONDS"), ("Meridiem", "AM / PM", "MERIDIEMS"),
             ("Language", "LANGUAGE", "LANGUAGE"), ("TimeZone", "TIME ZONE", "TIMEZONE"), ("Measurement", "UNITS", "MEASUREMENT"),
             ("Gender", "GENDER", "GENDER"), ("Age", "AGE", "AGE"), ("CivilStatus", "CIVIL STATUS", "CIVIL_STATUS")]


# Characters a field keeps: a title, a message, a number of seconds.
TITLE_LIMIT, MESSAGE_LIMIT, NUMBER_LIMIT = 200, 1000, 12


def input_field(path, name, placement, value, placeholder, limit, content="standard"):
    return obj(name, [placement, image(ELEMENT, radius=10),
                      {"type": "InputField", "text": value, "textComponent": path + "/Text", "placeholder": path + "/Placeholder",
                       "targetGraphic": path, "contentType": content, "characterLimit": limit}], [
        obj("Placeholder", [stretch(left=14, right=14), text(placeholder, 17, TEXT_DIM, "middleLeft", shrink=True)]),
        obj("Text", [stretch(left=14, right=14), text(value, 17, TEXT, "middleLeft", shrink=True)]),
    ])


def labelled(name, caption, control, width=240):
    """A caption above a control: one cell of a grid (the control's own rect fills the lower part)."""
    control["components"][0] = rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 44))
    return obj(name, [sized(width, 72)], [
        obj("Caption", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, 24)), text(caption, 15, TEXT_DIM, "middleLeft", bold=True)]),
        control,
    ])


def demo_button(b, path, name, caption, op):
    btn = button(b, name, sized(180, 44), caption, b.app_calls(call(panel_path("PopUps"), "UniversalPopUpTestScript." + op)), size=16)
    return with_target(btn, path + "/" + name)


def answer(name, value):
    return obj(name, [sized(300, 44), text(value, 17, ACCENT, "middleLeft", shrink=True), layout_element(min_w=200, flex_w=1)])


def popups_panel(b):
    path = panel_path("PopUps")
    base = content_path("PopUps")
    dialogue = base + "/Dialogue"
    loading = base + "/Loading"
    dates = base + "/Dates"
    form = base + "/Form"
    grid = lambda: group("GridLayout", spacing=(16, 12), cellSize=[240, 72], maxColumns=4)
    row = lambda: group("RowLayout", spacing=(12, 8), wrap=True)
    sections = [
        section_title("DialogueTitle", "MESSAGE DIALOGUE"),
        obj("Dialogue", [sized(100, 72), grid()], [
            labelled("Title", "TITLE", input_field(dialogue + "/Title/Field", "Field", None, "Clavis", "A title", TITLE_LIMIT)),
            labelled("Message", "MESSAGE", input_field(dialogue + "/Message/Field", "Field", None, "Keep the changes?", "A message", MESSAGE_LIMIT)),
            labelled("Type", "TYPE", dropdown(dialogue + "/Type/Field", "Field", None, MESSAGE_TYPES, [])),
        ]),
        obj("DialogueButtons", [sized(100, 44), row()], [
            demo_button(b, base + "/DialogueButtons", "OkOnly", "OK message", "TestOkMessageBox"),
            demo_button(b, base + "/DialogueButtons", "OkCancel", "OK / Cancel", "TestOkCancelMessageBox"),
            answer("Pressed", "Pressed: none yet"),
        ]),
        section_title("LoadingTitle", "LOADING OVERLAY"),
        obj("Loading", [sized(100, 72), grid()], [
            labelled("Message", "MESSAGE", input_field(loading + "/Message/Field", "Field", None, "Loading", "A message", TITLE_LIMIT)),
            labelled("Time", "SECONDS", input_field(loading + "/Time/Field", "Field", None, "2", "Seconds", NUMBER_LIMIT, "decimal")),
        ]),
        obj("LoadingButtons", [sized(100, 44), row()], [
            demo_button(b, base + "/LoadingButtons", "WholeScreen", "Whole screen", "TestLoadingWholeScreen"),
            demo_button(b, base + "/LoadingButtons", "WithMessage", "With message", "TestLoadingWithMessageAndEllipsis"),
            answer("Status", ""),
        ]),
        section_title("DatesTitle", "DATES"),
        obj("Dates", [sized(100, 44), row()], [
            demo_button(b, dates, "Calendar", "Calendar", "TestCalendarPicker"),
            demo_button(b, dates, "Birthday", "Birthday", "TestBirthdayPicker"),
            answer("Selected", "Selected Date: none yet"),
        ]),
        section_title("FormTitle", "FORM DROPDOWNS (FILLED BY THEIR OPTION SETS)"),
        obj("Form", [sized(100, 72), group("GridLayout", spacing=(16, 12), cellSize=[180, 72], maxColumns=6)], [
            labelled(name, caption, dropdown(form + "/" + name + "/Field", "Field", None, [], []), 180)
            for name, caption, _ in FORM_SETS]),
    ]
    if b.full:
        # The option sets fill the form's dropdowns before their first frame.
        for cell, (_, _, time_type) in zip(sections[-1]["children"], FORM_SETS):
            cell["children"][1]["components"].append({"type": "UniversalDropDownTypes", "timeType": time_type})
    p = panel("PopUps", "Pop-ups", TOP_BAR + "/Tabs/PopUps",
              group("ColumnLayout", padding=(PANEL_PAD, 0, PANEL_PAD, 0), spacing=6), sections)
    p["active"] = False
    p["components"].append({"type": "ObjectActivator"})
    if b.full:
        p["components"].append({"type": "CloseAnimationPanels", "animPanel": path, "animSlideTrigger": "Close", "closeValue": 0.3})
        p["components"].append({
            "type": "UniversalPopUpTestScript",
            "txtDialoguePressed": base + "/DialogueButtons/Pressed",
            "inpFldTitleForInputDialogueBox": dialogue + "/Title/Field",
            "inpFldMessageForInputDialogueBox": dialogue + "/Message/Field",
            "drpDwnMessageBoxMode": dialogue + "/Type/Field",
            "inpFldMessageForLoadingWithMessageAndEllipsis": loading + "/Message/Field",
            "inpFldLoadingTime": loading + "/Time/Field",
            "txtSelectedDate": dates + "/Selected",
            "txtLoadingStatus": base + "/LoadingButtons/Status"})
    return p


# ---- top bar ---------------------------------------------------------------------
#
# One row when the window is wide enough; on a narrow one the text and the controls
# after it wrap onto a second row and the bar grows (the keyboard and the panels
# start under it, whatever its height).

def tab(b, name, caption, closes_panel=False, min_w=TAB_MIN_W):
    """A tab opens its panel (and closes the compact bar's menu it may sit in). A
    panel that closes itself (CloseAnimationPanels) is switched on before it slides
    in; closing slides it out and then switches it off."""
    path = TOP_BAR + "/Tabs/" + name
    panel = PANELS + "/" + name
    on_calls = [call(panel, "Animator.Trigger", 0), call(MENU_BUTTON, "Toggle.TurnOff")]
    off_calls = [call(panel, "Animator.Trigger", 1)]
    if closes_panel:
        on_calls = [call(panel, "ObjectActivator.Activate")] + on_calls
        off_calls = b.app_calls(call(panel, "CloseAnimationPanels.ClosePanels")) or [call(panel, "ObjectActivator.Deactivate")]
    return obj(name, [sized(140, 44), image("#00000000", radius=10),
                      {"type": "Toggle", "group": "panels", "allowSwitchOff": True, "isOn": False,
                       "targetGraphic": path, "colorGraphic": path, "onColor": ELEMENT_ON, "offColor": "#00000000",
                       "checkmark": path + "/Underline",
                       "onOn": on_calls,
                       "onOff": off_calls},
                      layout_element(min_w=min_w, pref_w=max(128, min_w))], [
        obj("Label", [stretch(), text(caption, 18, TEXT, shrink=True)]),
        obj("Underline", [rect((0, 1), (1, 1), (0.5, 1), (0, -2), (-32, 3)), image(ACCENT, radius=1, raycast=False)], active=False),
    ])


MENU_BUTTON = TOP_BAR + "/Menu"
# From this canvas width the whole bar fits on one row; narrower, the tabs and the
# MIDI and Rec switches go behind the menu button (CompactMenu). It is the bar's
# width with every control at its smallest (tabs, Info, MIDI, Rec, Close, the gaps
# and the padding).
TOP_BAR_FULL_W = (112 + 6 * TAB_MIN_W + 6 * 8) + 220 + 150 + 130 + 48 + 4 * 12 + 20


def menu_button():
    """The compact bar's menu: on, the controls behind it show on the lines under
    the bar's first row (menu, instrument, close); Escape closes it."""
    return obj("Menu", [sized(56, 44), image("#00000000", radius=10),
                        {"type": "Toggle", "isOn": False, "targetGraphic": MENU_BUTTON, "colorGraphic": MENU_BUTTON,
                         "onColor": ELEMENT_ON, "offColor": ELEMENT},
                        {"type": "EscapeAction", "whileOn": MENU_BUTTON, "onEscape": [call(MENU_BUTTON, "Toggle.TurnOff")]},
                        layout_element(min_w=56, pref_w=56)], [
        obj("Label", [stretch(), text("\u2630", 22, TEXT)]),
    ], active=False)


def compact_menu():
    return {"type": "CompactMenu", "minWidth": TOP_BAR_FULL_W, "menuButton": MENU_BUTTON,
            "items": [TOP_BAR + "/Tabs", TOP_BAR + "/Midi", TOP_BAR + "/Record"]}


def midi_switch(b):
    """The MIDI switch, with the MIDI devices that are connected (or that there is
    no MIDI system) on a line under the caption and the switch, across the whole
    width, so that the bar keeps its width and the line stays readable."""
    midi_path = TOP_BAR + "/Midi"
    midi = switch(midi_path, "Midi", sized(150, 44), "MIDI",
                  b.app_calls(call(APP, "AppManagerScript.MidiActive")), b.app_calls(call(APP, "AppManagerScript.MidiOff")))
    caption, toggle = midi["children"]
    caption["components"][0] = rect((0, 0), (1, 0), (0, 0), (0, 0), (-70, 24))
    caption["components"][1] = text("MIDI", 16, TEXT, "middleLeft")
    toggle["components"][0] = rect((1, 0), (1, 0), (1, 0), (0, 0), (56, 26))
    devices = [rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 18)), text("", 15, TEXT_DIM, "lowerLeft", shrink=True)]
    if b.full:
        devices.append({"type": "MidiDeviceListScript", "label": midi_path + "/Devices"})
    midi["children"].insert(1, obj("Devices", devices))
    return midi


def top_bar(b):
    # The tabs wrap only inside the compact bar's open menu.
    tabs = obj("Tabs", [sized(136 * 7 - 8, 44), group("RowLayout", spacing=(8, 8), wrap=True),
                        layout_element(min_w=112 + 6 * TAB_MIN_W + 6 * 8)], [
        tab(b, "Instruments", "Instruments", min_w=112), tab(b, "Sound", "Sound"), tab(b, "Keyboard", "Keyboard"),
        tab(b, "Loops", "Loops"), practice_scene.tab(sys.modules[__name__], b), tab(b, "PopUps", "Pop-ups", closes_panel=True),
        tab(b, "About", "About", closes_panel=True)])
    info = obj("Info", [sized(300, 44), text("Piano 1 Active (Phantom Piano)", 19, TEXT, "middleCenter", shrink=True),
                        layout_element(min_w=220, pref_w=420, flex_w=1)])
    midi = midi_switch(b)
    record_path = TOP_BAR + "/Record"
    record = switch(record_path, "Record", sized(130, 36), "\u25cf Rec",
                    b.app_calls(call(APP, "AppManagerScript.RecordOn")), b.app_calls(call(APP, "AppManagerScript.RecordOff")))
    close = with_target(obj("Close", [sized(48, 44), image(ELEMENT, radius=10),
                                      {"type": "Button", "onClick": b.app_calls(call(APP, "AppManagerScript.AppClose"))}],
                            [obj("Label", [stretch(), text("\u2715", 20, TEXT)])]), TOP_BAR + "/Close")
    # The menu decides first what the bar's row lays out.
    return obj("TopBar", [rect((0, 0), (1, 0), (0, 0), (0, 0), (0, TOP_BAR_H)), compact_menu(), image("#1c1f25", shade=0.2),
                          group("RowLayout", padding=(8, 10, 12, 10), spacing=(12, 8), wrap=True, fit=True, wrapAlign=1),
                          layout_element(dock="top")], [
        obj("Border", [rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 1)), image("#2e333c", raycast=False), layout_element(ignore=True)]),
        menu_button(), tabs, info, midi, record, close])


# ---- notices ---------------------------------------------------------------------
#
# Problems (no sound device, no SoundFont, no MIDI system...) on a card at the
# bottom of the screen that leaves the keys above it playable until dismissed.

NOTICE_H = 78
NOTICE_COPY_W = 84


def notices():
    """Docked at the bottom while a notice shows, so the keys and panels make room."""
    path = CANVAS + "/Notices"
    card = obj("Card", [stretch(left=14, top=6, right=14, bottom=8), image("#3a2f1c", radius=12, shade=0.08)], [
        obj("Stripe", [rect((0, 0), (0, 1), (0, 0), (10, 12), (4, -24)), image(ACCENT, radius=2, raycast=False)]),
        obj("Message", [stretch(left=26, top=6, right=214, bottom=6), text("", 16, TEXT, "middleLeft", shrink=True, wrap=True)]),
        obj("More", [rect((1, 0), (1, 1), (1, 0), (-128, 0), (70, 0)), text("", 14, TEXT_DIM, "middleRight")]),
        # Shown while the notice carries an address to copy; the message and More make room.
        with_target(obj("Copy", [rect((1, 0.5), (1, 0.5), (1, 0.5), (-12 - 104 - 10, 0), (NOTICE_COPY_W, 40)), image(ELEMENT, radius=10),
                                 {"type": "Button", "onClick": [call(CANVAS, "NoticeBanner.Copy")]}],
                        [obj("Label", [stretch(), text("Copy", 16, TEXT)])], active=False), path + "/Card/Copy"),
        with_target(obj("Dismiss", [rect((1, 0.5), (1, 0.5), (1, 0.5), (-12, 0), (104, 40)), image(ELEMENT, radius=10),
                                    {"type": "Button", "onClick": [call(CANVAS, "NoticeBanner.Dismiss")]}],
                        [obj("Label", [stretch(), text("Dismiss", 16, TEXT)])]), path + "/Card/Dismiss"),
    ])
    return obj("Notices", [sized(100, NOTICE_H), image("#15171b"), layout_element(pref_h=NOTICE_H, dock="bottom")], [card],
               active=False)


def notice_banner():
    path = CANVAS + "/Notices"
    # Warnings and errors come up as a dialogue (the app's NoticeDialogueScript); the
    # card shows the rest.
    return {"type": "NoticeBanner", "card": path, "message": path + "/Card/Message", "more": path + "/Card/More",
            "leaveSevere": True, "copy": path + "/Card/Copy", "copyRoom": NOTICE_COPY_W + 10}


# ---- the app's own objects -------------------------------------------------------

def app_objects(b):
    if not b.full:
        return []
    notes = list(range(FIRST_NOTE, LAST_NOTE + 1))
    paths = [key_path(n) for n in notes]
    rainbow, sunset, ocean = scheme_colors()
    app = obj("AppManager", [
        {"type": "AppManagerScript", "keys": paths, "keyColored1": rainbow, "keyColored2": sunset, "keyColored3": ocean,
         "keyColorOnlyRed": ONLY_RED, "keyColorOnlyGreen": ONLY_GREEN, "keyColorOnlyBlue": ONLY_BLUE,
         "keyColorOnlyPink": ONLY_PINK,
         "coloredDropdown": content_path("Keyboard") + "/Choices/ColourScheme/ColoredDropdown",
         "keyNameDropdown": content_path("Keyboard") + "/Choices/KeyLabels/KeyNameDropdown",
         "keyColorDropdown": content_path("Keyboard") + "/Choices/PressedColour/KeyColorDropdown",
         "instrumentMixer": "InstrumentMixer", "drumMixer": "AccompanimentMixer",
         "instrumentSlider": content_path("Sound") + "/Levels/InstrumentVolume",
         "drumSlider": content_path("Sound") + "/Levels/AccompanimentVolume",
         "BPMSlider": content_path("Sound") + "/Levels/Tempo", "keySlider": content_path("Keyboard") + "/Zoom",
         "keysPanel": KEYS_PANEL, "recordSwitch": TOP_BAR + "/Record/Switch"},
        {"type": "AnalyticsStart"},
    ])
    banks = {"type": "ActiveKeyManagerScript", "_audioSource": paths}
    for _, prefix, captions in INSTRUMENT_FAMILIES:
        for i in range(len(captions)):
            name = "%s%d" % (prefix, i + 1)
            banks[name] = "bank:" + name
    banks["infoPianos"] = TOP_BAR + "/Info"
    # Pop-ups the app shows itself: the loading overlay while a picked instrument
    # renders, and warnings and errors (no sound device, no SoundFont) as dialogues.
    popups = obj("PopUps", [{"type": "InstrumentLoadingScript", "_audioSource": paths, "delay": 0.15},
                            {"type": "NoticeDialogueScript"}])
    # The sustain buttons and the MIDI switch show what is stored, the pressed colour
    # that a scheme overrides it.
    sustain = content_path("Sound") + "/Controls/Sustain/Sustain%d"
    shown = obj("ShownSettings", [
        {"type": "StoredChoiceScript", "setting": "SustainMode", "toggles": [sustain % m for m, _, _ in SUSTAIN_BUTTONS],
         "values": [m for m, _, _ in SUSTAIN_BUTTONS]},
        {"type": "StoredChoiceScript", "setting": "MIDI", "toggles": [TOP_BAR + "/Midi/Switch"], "values": [1]},
        # A scheme paints pressed keys grey whatever the pressed colour says: the
        # pressed-colour dropdown says so and is disabled while one is on.
        {"type": "StoredChoiceScript", "setting": "ColoredKey", "note": content_path("Keyboard") + "/Choices/PressedColour/SchemeNote",
         "overridden": content_path("Keyboard") + "/Choices/PressedColour/KeyColorDropdown"},
        {"type": "StoredChoiceScript", "setting": "KeyOctaves",
         "toggles": [content_path("Keyboard") + "/Where/Octaves/OctavesSwitch/Switch"], "values": [1]},
        {"type": "StoredChoiceScript", "setting": "KeyHints",
         "toggles": [content_path("Keyboard") + "/Where/Hints/HintsSwitch/Switch"], "values": [1]},
        {"type": "StoredChoiceScript", "setting": "SustainPedal",
         "toggles": [content_path("Keyboard") + "/Feel/Pedal/PedalSwitch/Switch"], "values": [1]},
        {"type": "StoredChoiceScript", "setting": "TouchDynamics",
         "toggles": [content_path("Keyboard") + "/Feel/Touch/TouchSwitch/Switch"], "values": [1]},
        {"type": "StoredChoiceScript", "setting": "SoftNotesDarker",
         "toggles": [content_path("Keyboard") + "/Feel/Darker/DarkerSwitch/Switch"], "values": [1]},
        {"type": "StoredChoiceScript", "setting": "FollowChords",
         "toggles": [content_path("Loops") + "/Follow/FollowSwitch/Switch"], "values": [1]},
    ])
    loops_path = content_path("Loops")
    loops = obj("DrumManager", [
        {"type": "AudioSource", "clip": "Loops/Drum1", "loop": True, "output": "AccompanimentMixer/Loops"},
        {"type": "DrumManagerScript",
         "Drums": ["Loops/Drum%d" % (i + 1) for i in range(len(DRUM_LOOPS))],
         "Chords": ["Loops/Chord%d" % (i + 1) for i in range(len(CHORD_LOOPS))],
         "infoDrums": loops_path + "/Transport/Info",
         "playStopButtons": [loops_path + "/Transport/PlayStop/Play", loops_path + "/Transport/PlayStop/Stop"]},
    ])
    feel = obj("KeyboardFeel", [{"type": "KeyboardFeelScript",
                                 "velocityDropdown": content_path("Keyboard") + "/Feel/Velocity/VelocityDropdown",
                                 "transposeSlider": content_path("Keyboard") + "/Feel/Transpose/TransposeSlider"}])
    return [app, shown, feel, label_options_object(), obj("ActiveKeyManager", [banks]),
            obj("MidiPlay", [{"type": "MidiPlayScript", "clips": paths, "mixer": "InstrumentMixer"}]), popups, loops,
            loop_indicator(b), chord_follow_object()] + practice_scene.practice_object(sys.modules[__name__], b)


def scene(full):
    b = Builder(full)
    # The top bar docks at the top; the keyboard and the panels share the room under it
    # (the panels, hidden above that room, are clipped to it).
    canvas = obj("Canvas", [{"type": "Canvas", "referenceResolution": [REF_W, REF_H], "matchWidthOrHeight": 0.5,
                             "minScaleFactor": MIN_SCALE},
                            group("DockLayout"), notice_banner()], [
        obj("Background", [stretch(), image("#15171b", shade=0.4), layout_element(ignore=True)]),
        keyboard(b),
        obj("Panels", [stretch(), {"type": "RectMask"}], [instruments_panel(b), sound_panel(b), keyboard_panel(b),
                                                            loops_panel(b), practice_scene.panel(sys.modules[__name__], b),
                                                            popups_panel(b), about_panel(b)]),
        top_bar(b),
        practice_scene.falling(sys.modules[__name__], b),
        notices(),
        loop_strip(b),
        practice_scene.strip(sys.modules[__name__], b),
    ])
    return {"objects": app_objects(b) + [canvas]}


def render(data):
    return json.dumps(data, indent=1, ensure_ascii=False) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ui-only", action="store_true", help="write only the screen without the app's components")
    parser.add_argument("--check", action="store_true", help="exit 1 when a written file is out of date")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out-dir", default=os.path.join(here, "..", "assets", "scenes"))
    args = parser.parse_args()

    outputs = [("piano_layout.json", scene(False))]
    if not args.ui_only:
        outputs.insert(0, ("piano.json", scene(True)))
    files = [(name, render(data).encode("utf-8")) for name, data in outputs]
    stale = write_or_check(args.out_dir, files, args.check)
    if not args.check:
        for name, _ in files:
            print("wrote " + os.path.normpath(os.path.join(args.out_dir, name)))
    if stale:
        print("out of date (run tools/gen_piano_scene.py): " + ", ".join(os.path.normpath(p) for p in stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
