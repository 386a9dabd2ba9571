"""Views worth rendering, reached from the start with the arrow keys."""

# Name, up-arrow presses from the start, then left (+) or right (-) arrow presses, and what the
# view shows.
VIEWS = [
    ("start", 0, 0, "place 1: down the whole hall to the neon sign and the garden mural"),
    ("place2", 65, 0, "place 2, in the gallery: the garden room ahead under its sky"),
    ("alcove", 65, -30, "place 2, turned right: the iron gate, the globe behind it"),
    ("sunset", 65, 30, "place 2, turned left: the Sunset painting, Composition beside it"),
    ("place3", 110, 0, "place 3: the mural and the flashing neon sign on the far wall"),
    ("back", 120, 60, "place 3, turned round: the hall back to the entrance"),
]


def names():
    return [tag for tag, _, _, _ in VIEWS]


def keys(name):
    """The keys of a named view, in the order gyrovue-tool render --keys takes them; None for a
    name that is no view."""
    for tag, ups, turns, _ in VIEWS:
        if tag == name:
            return ["up"] * ups + (["left"] * turns if turns > 0 else ["right"] * -turns)
    return None
