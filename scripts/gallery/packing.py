"""5-6-5 colours as the viewer stores and the display unpacks them."""


def to565(c):
    r, g, b = c
    return (b >> 3) | ((g >> 2) << 5) | ((r >> 3) << 11)


def from565(v):
    # The display's unpacking: the channel in the high bits, the low bits filled with ones.
    lo, hi = v & 0xFF, v >> 8
    return ((hi & 0xF8) | 7, ((hi & 7) << 5) | ((lo & 0xE0) >> 3) | 3, ((lo & 0x1F) << 3) | 7)
