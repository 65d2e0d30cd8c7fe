"""The Practice panel of the piano scene, its strip and its falling notes
(tools/gen_piano_scene.py puts them in the scene; `ui` is that module, for its
controls, colours and paths).

    /Canvas/Falling                 the notes falling towards the keys, docked under the
                                    top bar while a piece is open (PracticeScript shows it)
    /Canvas/Panels/Practice         takes, starting pieces and the play-along's choices
    /Canvas/PracticeStrip           docked at the bottom while a piece is open: what is
                                    happening, Start and Close
    /Practice                       PracticeScript, and the count-in's clicks under it
"""

PRACTICE = "/Practice"
TAKE_ROWS = 5
FALLING_H = 250
STRIP_H = 52
PIECES_DIR = "pieces"
HAND_COLORS = {"right": "#5cc97a", "left": "#5a9cf0", "other": "#9aa0ab99"}


def piece_names():
    """The starting pieces (tools/gen_pieces.py writes them), in the generator's order."""
    import gen_pieces
    return [name for name, *_ in gen_pieces.PIECES]


def tab(ui, b):
    """The Practice tab; opening it lists the takes afresh."""
    t = ui.tab(b, "Practice", "Practice")
    for c in t["components"]:
        if c["type"] == "Toggle":
            c["onOn"] += b.app_calls(ui.call(PRACTICE, "PracticeScript.RefreshTakes"))
    return t


def content(ui):
    return ui.content_path("Practice")


def take_row(ui, b, i):
    base = content(ui) + "/Takes/Take%d" % i
    call = ui.call
    return ui.obj("Take%d" % i, [ui.sized(600, 44), ui.group("RowLayout", spacing=(10, 6))], [
        ui.with_target(ui.button(b, "Play", ui.sized(110, 44), "\u25b6  Play", b.app_calls(call(PRACTICE, "PracticeScript.PlayTake", i)),
                                 size=16, color=ui.ELEMENT_ON), base + "/Play"),
        ui.with_target(ui.button(b, "Layer", ui.sized(150, 44), "Play as layer", b.app_calls(call(PRACTICE, "PracticeScript.LayerTake", i)),
                                 size=16), base + "/Layer"),
        ui.obj("Label", [ui.sized(300, 44), ui.text("", 17, ui.TEXT, "middleLeft", shrink=True),
                         ui.layout_element(min_w=150, pref_w=360, flex_w=1)]),
    ], active=False)


def choose_button(ui, b):
    """Where the platform has a file picker (the browser), PracticeScript shows it."""
    path = content(ui) + "/Pieces/Grid/Open"
    button = ui.with_target(ui.button(b, "Open", ui.sized(220, 44), "Open a MIDI file\u2026",
                                      b.app_calls(ui.call(PRACTICE, "PracticeScript.ChooseFile")), size=16), path)
    button["active"] = False
    return button


def panel(ui, b):
    base = content(ui)
    call = ui.call
    takes = [ui.section_title("TakesTitle", "TAKES"),
             ui.obj("Note", [ui.sized(600, 30), ui.text("", 16, ui.TEXT_DIM, "middleLeft", shrink=True, wrap=True),
                             ui.layout_element(min_h=30, fit_text=True)])]
    takes += [take_row(ui, b, i) for i in range(TAKE_ROWS)]
    takes.append(ui.obj("Pages", [ui.sized(600, 40), ui.group("RowLayout", spacing=(10, 6))], [
        ui.with_target(ui.button(b, "Newer", ui.sized(120, 40), "\u25c2 Newer", b.app_calls(call(PRACTICE, "PracticeScript.NewerTakes")),
                                 size=15), base + "/Takes/Pages/Newer"),
        ui.with_target(ui.button(b, "Older", ui.sized(120, 40), "Older \u25b8", b.app_calls(call(PRACTICE, "PracticeScript.OlderTakes")),
                                 size=15), base + "/Takes/Pages/Older"),
        ui.with_target(ui.button(b, "Stop", ui.sized(120, 40), "\u25a0  Stop", b.app_calls(call(PRACTICE, "PracticeScript.StopRun")),
                                 size=15), base + "/Takes/Pages/Stop"),
    ]))
    pieces = []
    for i, name in enumerate(piece_names()):
        pieces.append(ui.with_target(ui.button(b, "Piece%d" % (i + 1), ui.sized(220, 44), name,
                                               b.app_calls(call(PRACTICE, "PracticeScript.OpenPiece", i)), size=16),
                                     base + "/Pieces/Grid/Piece%d" % (i + 1)))
    choose = base + "/Choose"
    hands = [ui.with_target(ui.choice_button(b, "Hand%d" % i, ui.sized(130, 44), caption, "practiceHands",
                                             b.app_calls(call(PRACTICE, "PracticeScript.SetHands", i)), is_on=(i == 2), size=16),
                            choose + "/Hands/Hand%d" % i)
             for i, caption in enumerate(["Right hand", "Left hand", "Both hands"])]
    modes = [ui.with_target(ui.choice_button(b, "Mode%d" % i, ui.sized(130, 44), caption, "practiceMode",
                                             b.app_calls(call(PRACTICE, "PracticeScript.SetMode", i)), is_on=(i == 1), size=16),
                            choose + "/Modes/Mode%d" % i)
             for i, caption in enumerate(["Listen", "Wait", "Play"])]
    timing = base + "/Timing"
    sections = [
        ui.obj("Takes", [ui.sized(100, 100), ui.group("ColumnLayout", spacing=6)], takes),
        ui.section_title("PiecesTitle", "PLAY ALONG: open a piece, or drop a MIDI file on the window", 40),
        ui.obj("Pieces", [ui.sized(100, 44), ui.group("RowLayout", spacing=(10, 6), wrap=True)], [
            ui.obj("Grid", [ui.sized(100, 44), ui.group("GridLayout", spacing=(10, 10), cellSize=[222, 44], maxColumns=4),
                            ui.layout_element(min_w=222, flex_w=1)], pieces + [choose_button(ui, b)])]),
        ui.obj("Piece", [ui.sized(600, 30), ui.text("No piece open", 17, ui.TEXT, "middleLeft", shrink=True),
                         ui.layout_element(min_h=30)]),
        ui.obj("Choose", [ui.sized(100, 44), ui.group("RowLayout", spacing=(30, 10), wrap=True)], [
            ui.obj("Hands", [ui.sized(410, 44), ui.group("RowLayout", spacing=(10, 6)), ui.layout_element(min_w=410, pref_w=410)], hands),
            ui.obj("Modes", [ui.sized(410, 44), ui.group("RowLayout", spacing=(10, 6)), ui.layout_element(min_w=410, pref_w=410)], modes),
        ]),
        # The sliders' values stand above their tracks: room for them between the rows.
        ui.obj("TimingGap", [ui.sized(100, 22)]),
        ui.obj("Timing", [ui.sized(100, 44), ui.group("GridLayout", spacing=(24, 30), cellSize=[300, 44], maxColumns=3)], [
            ui.slider(timing + "/Tempo", "Tempo", ui.sized(300, 44), 25, 150, 100,
                      b.app_calls(call(PRACTICE, "PracticeScript.TempoChanged")), whole=True, value_format="Tempo {value} %", reset=100),
            ui.slider(timing + "/LoopFrom", "LoopFrom", ui.sized(300, 44), 1, 32, 1,
                      b.app_calls(call(PRACTICE, "PracticeScript.LoopChanged")), whole=True, value_format="Loop from bar {value}"),
            ui.slider(timing + "/LoopTo", "LoopTo", ui.sized(300, 44), 0, 32, 0,
                      b.app_calls(call(PRACTICE, "PracticeScript.LoopChanged")), whole=True, value_format="to bar {value} (0: no loop)"),
            ui.switch(timing + "/CountIn", "CountIn", ui.sized(300, 44), "Count-in (one bar)",
                      b.app_calls(call(PRACTICE, "PracticeScript.CountInOn")), b.app_calls(call(PRACTICE, "PracticeScript.CountInOff"))),
            ui.with_target(ui.button(b, "Start", ui.sized(300, 44), "\u25b6  Start", b.app_calls(call(PRACTICE, "PracticeScript.StartRun")),
                                     color=ui.ELEMENT_ON), timing + "/Start"),
        ]),
    ]
    return ui.panel("Practice", "Practice", ui.TOP_BAR + "/Tabs/Practice",
                    ui.group("ColumnLayout", padding=(ui.PANEL_PAD, 0, ui.PANEL_PAD, 0), spacing=8), sections)


def strip(ui, b):
    path = ui.CANVAS + "/PracticeStrip"
    call = ui.call
    return ui.obj("PracticeStrip", [ui.sized(100, STRIP_H), ui.image("#1c1f25", shade=0.2),
                                    ui.layout_element(pref_h=STRIP_H, dock="bottom")], [
        ui.obj("Border", [ui.rect((0, 1), (1, 1), (0, 1), (0, 0), (0, 1)), ui.image("#2e333c", raycast=False)]),
        ui.obj("Stripe", [ui.rect((0, 0), (0, 1), (0, 0), (12, 12), (4, -24)), ui.image(HAND_COLORS["right"], radius=2, raycast=False)]),
        ui.obj("Status", [ui.stretch(left=26, right=224), ui.text("", 17, ui.TEXT, "middleLeft", shrink=True)]),
        ui.with_target(ui.obj("Start", [ui.rect((1, 0.5), (1, 0.5), (1, 0.5), (-116, 0), (100, 38)), ui.image(ui.ELEMENT_ON, radius=10),
                                        {"type": "Button", "onClick": b.app_calls(call(PRACTICE, "PracticeScript.StartRun"))}],
                              [ui.obj("Label", [ui.stretch(), ui.text("\u25b6  Start", 16, ui.TEXT)])]), path + "/Start"),
        ui.with_target(ui.obj("Stop", [ui.rect((1, 0.5), (1, 0.5), (1, 0.5), (-10, 0), (96, 38)), ui.image(ui.ELEMENT, radius=10),
                                       {"type": "Button", "onClick": b.app_calls(call(PRACTICE, "PracticeScript.StopRun"))}],
                              [ui.obj("Label", [ui.stretch(), ui.text("\u25a0  Stop", 16, ui.TEXT)])]), path + "/Stop"),
    ], active=False)


def falling(ui, b):
    """Docked under the top bar, so the keys make room; the bars follow the keys."""
    components = [ui.sized(100, FALLING_H), ui.image("#101114", raycast=False),
                  ui.layout_element(pref_h=FALLING_H, dock="top")]
    view = {"type": "FallingNotesView", "raycastTarget": False, "secondsAhead": 3,
            "keys": [ui.key_path(n) for n in range(ui.FIRST_NOTE, ui.LAST_NOTE + 1)],
            "notes": list(range(ui.FIRST_NOTE, ui.LAST_NOTE + 1)),
            "rightColor": HAND_COLORS["right"], "leftColor": HAND_COLORS["left"], "otherColor": HAND_COLORS["other"]}
    # Over the fallboard too, so that a note reaches the keys themselves when it is due.
    notes = [ui.stretch(bottom=-ui.FALLBOARD_H)] + ([view] if b.full else [])
    return ui.obj("Falling", components, [ui.obj("Notes", notes)], active=False)


def practice_object(ui, b):
    if not b.full:
        return []
    base = content(ui)
    timing = base + "/Timing"
    return [ui.obj("Practice", [{
        "type": "PracticeScript",
        "keys": [ui.key_path(n) for n in range(ui.FIRST_NOTE, ui.LAST_NOTE + 1)],
        "takeLabels": [base + "/Takes/Take%d/Label" % i for i in range(TAKE_ROWS)],
        "takeRows": [base + "/Takes/Take%d" % i for i in range(TAKE_ROWS)],
        "takesNote": base + "/Takes/Note",
        "pieces": [PIECES_DIR + "/" + name + ".mid" for name in piece_names()],
        "pieceText": base + "/Piece", "chooseButton": base + "/Pieces/Grid/Open",
        "tempoSlider": timing + "/Tempo", "loopFromSlider": timing + "/LoopFrom", "loopToSlider": timing + "/LoopTo",
        "strip": ui.CANVAS + "/PracticeStrip", "stripText": ui.CANVAS + "/PracticeStrip/Status",
        "fallingNotes": ui.CANVAS + "/Falling/Notes", "fallingArea": ui.CANVAS + "/Falling",
        "wrongColor": "#ff4a4a",
        "loopSource": ui.LOOPS, "loopTempo": ui.SOUND_TEMPO,
        "barClick": PRACTICE + "/BarClick", "beatClick": PRACTICE + "/BeatClick",
    }], [click("BarClick", "click-bar.wav"), click("BeatClick", "click-beat.wav")])]


def click(name, file_name):
    """A count-in click (tools/gen_clicks.py writes them), at the instruments' level."""
    return {"name": name, "components": [{"type": "AudioSource", "clip": "sounds/" + file_name, "output": "InstrumentMixer/Master"}]}
