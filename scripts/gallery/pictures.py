"""The pictures: the paintings, the entrance sign, the globe, the mural, the sky and the neon
sign. Each returns an RGB image."""

import math
import random

from .canvas import draw_globe, draw_text, fractal, mix, new_image, octaves, scale, text_mask
from .layout import PIC_AREA, PIC_H, PIC_W
from .materials import paint_wood_panel


def picture_frame(img, area, gilt=(196, 160, 70)):
    left, top, right, bottom = area
    px = img[2]
    for y in range(top - 6, bottom + 6):
        for x in range(left - 6, right + 6):
            if left <= x < right and top <= y < bottom:
                continue
            d = min(x - (left - 6), y - (top - 6), right + 5 - x, bottom + 5 - y)
            c = scale(gilt, [0.62, 0.95, 1.2, 1.05, 0.85, 0.55][min(5, d)])
            px[y][x] = c
    # Soft shadow below and right of the frame.
    for y in range(top - 3, bottom + 9):
        for x in range(left - 3, right + 9):
            if (y >= bottom + 6 or x >= right + 6) and 0 <= y < img[1] and 0 <= x < img[0]:
                px[y][x] = scale(px[y][x], 0.7)


def tex_sunset():
    img = new_image(PIC_W, PIC_H)
    paint_wood_panel(img, 0, 0, PIC_W, PIC_H, 71)
    left, top, right, bottom = PIC_AREA
    pw, ph = right - left, bottom - top
    horizon = int(ph * 0.58)
    nz = octaves(72, 128, 128, 16, 3)
    for y in range(ph):
        for x in range(pw):
            if y < horizon:
                t = y / horizon
                c = mix((70, 40, 110), (250, 150, 70), t ** 1.3)
                # The sun, low over the sea.
                d = math.hypot(x - pw * 0.62, y - horizon * 0.82)
                if d < 9:
                    c = mix((255, 240, 170), c, d / 30)
                elif d < 30:
                    c = mix(c, (255, 200, 120), (1 - d / 30) * 0.5)
                # Streaks of cloud.
                n = fractal(nz, x * 1.5, y * 6)
                if n > 0.6:
                    c = mix(c, (255, 120, 90), (n - 0.6) * 2)
            else:
                t = (y - horizon) / (ph - horizon)
                c = mix((190, 100, 70), (30, 40, 80), t ** 0.7)
                # Glitter below the sun.
                g = fractal(nz, x * 4.0, y * 9.0)
                if abs(x - pw * 0.62) < 3 + 16 * t * g and g > 0.45:
                    c = mix(c, (255, 215, 150), min(1.0, (g - 0.45) * 3))
            img[2][top + y][left + x] = c
    # Mountains on the left, a dark headland.
    for x in range(pw):
        peak = horizon - int(22 * max(0, math.sin(x / 9.0 + 1.2)) * max(0, 1 - x / (pw * 0.55)))
        for y in range(max(0, peak), horizon):
            img[2][top + y][left + x] = (58, 34, 70)
    picture_frame(img, PIC_AREA)
    return img


def tex_composition():
    img = new_image(PIC_W, PIC_H)
    paint_wood_panel(img, 0, 0, PIC_W, PIC_H, 81)
    left, top, right, bottom = PIC_AREA
    white, black = (238, 234, 222), (24, 24, 28)
    red, blue, yellow = (200, 36, 30), (30, 60, 150), (240, 200, 40)
    # Blocks as (left, top, right, bottom, colour) in picture texels; black lines between.
    blocks = [(0, 0, 52, 58, red), (52, 0, 88, 26, white), (52, 26, 88, 58, white),
              (0, 58, 22, 96, white), (22, 58, 70, 80, white), (22, 80, 70, 96, yellow),
              (70, 58, 88, 78, blue), (70, 78, 88, 96, white)]
    for y in range(top, bottom):
        for x in range(left, right):
            lx, ly = x - left, y - top
            c = black
            for bl, bt, br, bb, col in blocks:
                if bl + 2 <= lx < br - 1 and bt + 2 <= ly < bb - 1:
                    c = col
            img[2][y][x] = c
    picture_frame(img, PIC_AREA, (60, 60, 64))
    return img


def tex_sign():
    """Entrance sign: a globe over the name, on a dark enamel board in a gold border."""
    w, h = PIC_W, PIC_H
    img = new_image(w, h)
    for y in range(h):
        for x in range(w):
            t = y / h
            img[2][y][x] = mix((24, 34, 70), (12, 18, 40), t)
    for y in range(h):
        for x in range(w):
            d = min(x, y, w - 1 - x, h - 1 - y)
            if d < 3:
                img[2][y][x] = scale((210, 170, 80), [0.7, 1.15, 0.85][d])
            elif d == 6:
                img[2][y][x] = (170, 135, 60)
    draw_globe(img, w / 2, 64, 36, (40, 90, 170), (70, 140, 70), (220, 220, 200))
    # A ring around the globe, as on a gyroscope.
    for a in range(0, 3600):
        t = math.radians(a / 10)
        x = w / 2 + 46 * math.cos(t)
        y = 64 + 14 * math.sin(t)
        behind = math.sin(t) < 0 and math.hypot(x - w / 2, y - 64) < 36
        if not behind:
            for k in (0, 1):
                xi, yi = int(x), int(y) + k
                if 0 <= xi < w and 0 <= yi < h:
                    img[2][yi][xi] = (222, 182, 90) if k == 0 else (150, 115, 50)
    _, tw, _ = text_mask("GYROVUE", 2)
    draw_text(img, "GYROVUE", 2, (w - tw) // 2, 122, (240, 210, 120), (8, 10, 20))
    _, tw, _ = text_mask("GALLERY", 1)
    draw_text(img, "GALLERY", 1, (w - tw) // 2, 146, (200, 200, 210))
    for x in range(30, w - 30):
        img[2][160][x] = (170, 135, 60)
    return img


def tex_globe():
    """The piece in the alcove: a lit globe on a stand, on dark red velvet."""
    w, h = PIC_W, PIC_H
    img = new_image(w, h)
    nz = octaves(91, 64, 256, 8, 2)
    for y in range(h):
        for x in range(w):
            n = fractal(nz, x * 0.5, y * 2.0)
            # A pool of light from above.
            glow = max(0.0, 1.0 - math.hypot((x - w / 2) / 70, (y - 60) / 110))
            img[2][y][x] = scale((110, 20, 32), 0.45 + 0.35 * n + 0.7 * glow)
    # Plinth.
    for y in range(150, h):
        for x in range(24, w - 24):
            c = (70, 62, 58) if y > 154 else (120, 110, 100)
            if x < 28 or x >= w - 28:
                c = scale(c, 0.75)
            img[2][y][x] = c
    # Stand: stem and meridian arc.
    for y in range(110, 150):
        for x in range(w // 2 - 3, w // 2 + 3):
            img[2][y][x] = (180, 140, 60) if x < w // 2 else (130, 100, 40)
    for y in range(144, 150):
        for x in range(w // 2 - 16, w // 2 + 16):
            img[2][y][x] = (170, 130, 55)
    draw_globe(img, w / 2, 76, 34, (34, 80, 160), (90, 150, 70), (230, 220, 190))
    for a in range(-60, 240):
        t = math.radians(a)
        for dr in (0, 1, 2):
            x = int(w / 2 + (38 + dr) * math.cos(t))
            y = int(76 + (38 + dr) * math.sin(t))
            if 0 <= x < w and 0 <= y < h and not (math.sin(t) < -0.2 and abs(x - w / 2) < 30):
                img[2][y][x] = (200, 160, 70) if dr < 2 else (120, 90, 40)
    return img


def tex_mural():
    """Garden landscape for the far wall: hills, trees and a path under a summer sky."""
    w, h = 256, 128
    img = new_image(w, h)
    nz = octaves(101, w, h, 32, 4)
    for y in range(h):
        for x in range(w):
            c = mix((120, 170, 230), (220, 235, 245), y / 60)
            n = fractal(nz, x, y * 2.5)
            if n > 0.58 and y < 50:
                c = mix(c, (255, 255, 255), min(1.0, (n - 0.58) * 4))
            img[2][y][x] = c
    layers = [
        (48, 10, 0.025, 1.0, (120, 150, 170)),    # far mountains, hazy
        (62, 8, 0.04, 2.0, (96, 150, 80)),
        (76, 7, 0.06, 0.5, (70, 130, 56)),
    ]
    for base, amp, freq, ph, col in layers:
        for x in range(w):
            top = int(base - amp * (math.sin(x * freq + ph) + 0.5 * math.sin(x * freq * 2.3 + ph * 3)))
            for y in range(max(0, top), h):
                n = fractal(nz, x * 2, y * 2)
                img[2][y][x] = scale(col, 0.85 + 0.3 * n)
    # Meadow in front, with a winding path.
    for y in range(86, h):
        for x in range(w):
            n = fractal(nz, x * 3, y * 3)
            c = scale((80, 150, 60), 0.8 + 0.4 * n)
            t = (y - 86) / (h - 86)
            centre = w * 0.5 + 30 * math.sin(t * 3.0)
            half = 3 + 22 * t
            if abs(x - centre) < half:
                c = scale((206, 186, 140), 0.9 + 0.2 * n)
            img[2][y][x] = c
    # Trees: round crowns on short trunks, lit from the left.
    rng = random.Random(103)
    for _ in range(16):
        tx = rng.randint(8, w - 8)
        ty = rng.randint(70, 96)
        r = rng.randint(5, 9) + (ty - 70) // 6
        for y in range(ty, min(h, ty + r + 4)):
            for x in range(tx - 1, tx + 2):
                img[2][y][x] = (80, 56, 36)
        for y in range(ty - 2 * r, ty + 2):
            for x in range(tx - r, tx + r + 1):
                if 0 <= x < w and 0 <= y < h:
                    dx, dy = (x - tx) / r, (y - (ty - r)) / r
                    if dx * dx + dy * dy <= 1.0:
                        lit = 0.7 + 0.5 * max(0.0, -dx * 0.6 - dy * 0.5)
                        img[2][y][x] = scale((52, 110, 44), lit)
    # A flower border at the foot.
    for x in range(w):
        for y in range(h - 6, h):
            if (x * 5 + y * 3) % 7 == 0:
                img[2][y][x] = [(230, 80, 90), (250, 210, 70), (240, 240, 240)][(x // 7) % 3]
    return img


def tex_sky():
    w, h = 256, 256
    img = new_image(w, h)
    nz = octaves(111, w, h, 64, 5)
    for y in range(h):
        for x in range(w):
            # Lightest in the middle of the ceiling, deeper blue towards the walls.
            r = math.hypot(x - w / 2, y - h / 2) / (w / 2)
            c = mix((200, 225, 250), (70, 130, 210), min(1.0, r) ** 1.2)
            n = fractal(nz, x, y)
            if n > 0.52:
                c = mix(c, (255, 255, 255), min(1.0, (n - 0.52) * 3.2))
            img[2][y][x] = c
    return img


def tex_neon():
    """Neon 'GARDEN' over the far wall; a flash polygon shows it every other frame."""
    w, h = 128, 32
    img = new_image(w, h, (22, 18, 34))
    cells, tw, th = text_mask("GARDEN", 3)
    left, top = (w - tw) // 2, (h - th) // 2
    glow = {}
    for x, y in cells:
        for dy in range(-3, 4):
            for dx in range(-3, 4):
                d = math.hypot(dx, dy)
                k = (left + x + dx, top + y + dy)
                glow[k] = max(glow.get(k, 0.0), max(0.0, 1 - d / 3.5))
    for (x, y), g in glow.items():
        if 0 <= x < w and 0 <= y < h:
            img[2][y][x] = mix(img[2][y][x], (255, 60, 170), g * 0.6)
    for x, y in cells:
        img[2][top + y][left + x] = (255, 200, 240)
    for x in range(w):
        for y in (1, h - 2):
            img[2][y][x] = (80, 220, 240)
    return img
