"""Pieces of the scene and template files that both generators write: rect
transforms, images, texts and objects, as the scene loader reads them."""

TEXT = "#eceef2"


def rect(anchor_min=(0.5, 0.5), anchor_max=(0.5, 0.5), pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100), scale=None):
    r = {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max), "pivot": list(pivot),
         "anchoredPosition": list(pos), "sizeDelta": list(size)}
    if scale is not None:
        r["localScale"] = list(scale)
    return r


def top_left(x, y, w, h):
    """A rect of fixed size placed from its parent's top-left corner."""
    return rect((0, 0), (0, 0), (0, 0), (x, y), (w, h))


def top_right(x, y, w, h):
    """A rect of fixed size whose top-right corner is x to the left of its parent's."""
    return rect((1, 0), (1, 0), (1, 0), (-x, y), (w, h))


def image(color, radius=0, corners="all", shade=0, fade=0, raycast=True, sprite=None):
    c = {"type": "Image", "color": color}
    if radius:
        c["cornerRadius"] = radius
        if corners != "all":
            c["roundCorners"] = corners
    if shade:
        c["shade"] = shade
    if fade:
        c["fade"] = fade
    if not raycast:
        c["raycastTarget"] = False
    if sprite:
        c["sprite"] = sprite
    return c


def text(value, size=20, color=TEXT, align="middleCenter", bold=False, shrink=False, wrap=False):
    c = {"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": align}
    if bold:
        c["bold"] = True
    if shrink:
        c["shrinkToFit"] = True
    if wrap:
        c["wrap"] = True
    return c


def obj(name, components, children=None, tag=None, active=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    o["components"] = components
    if children:
        o["children"] = children
    return o
