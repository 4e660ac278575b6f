#!/usr/bin/python3
"""Draws the pictures of the detail templates into images/ as PNG files.

Standard library only: shapes are rasterised with 4x4 supersampling and
written with a small zlib+struct PNG writer. Run it after changing a
picture and commit the PNG files it writes:

    /usr/bin/python3 templates/make_images.py
"""

import math
import os
import struct
import zlib

SS = 4  # samples per pixel along each axis


class Canvas:
    def __init__(self, size):
        self.size = size
        # RGBA floats, premultiplied alpha is not needed for "over" with
        # straight colours as long as we blend per pixel.
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(size)] for _ in range(size)]

    def fill(self, inside, colour, alpha=1.0):
        """Paints colour over every pixel in proportion to the share of its
        samples for which inside(x, y) holds (coordinates in pixels)."""
        r, g, b = colour
        n = self.size
        for py in range(n):
            for px in range(n):
                hits = 0
                for sy in range(SS):
                    y = py + (sy + 0.5) / SS
                    for sx in range(SS):
                        x = px + (sx + 0.5) / SS
                        if inside(x, y):
                            hits += 1
                if not hits:
                    continue
                a = alpha * hits / (SS * SS)
                dr, dg, db, da = self.px[py][px]
                oa = a + da * (1 - a)
                if oa <= 0:
                    continue
                self.px[py][px] = (
                    (r * a + dr * da * (1 - a)) / oa,
                    (g * a + dg * da * (1 - a)) / oa,
                    (b * a + db * da * (1 - a)) / oa,
                    oa,
                )

    def png(self):
        raw = bytearray()
        for row in self.px:
            raw.append(0)
            for r, g, b, a in row:
                raw += bytes((round(r), round(g), round(b), round(a * 255)))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# Shapes: functions of (x, y) -> bool

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def segment(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    half = width / 2

    def inside(x, y):
        t = 0 if length2 == 0 else max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, *holes):
    return lambda x, y: shape(x, y) and not any(h(x, y) for h in holes)


def scaled(shape, size):
    """A shape drawn on a 48-pixel grid, scaled to size pixels."""
    k = 48.0 / size
    return lambda x, y: shape(x * k, y * k)


# Colours
BLUE = (38, 94, 168)
LIGHTBLUE = (120, 170, 225)
RED = (196, 40, 40)
ORANGE = (224, 120, 32)
AMBER = (232, 176, 32)
GREEN = (46, 140, 70)
TEAL = (24, 132, 140)
GREY = (96, 106, 120)
DARK = (40, 44, 52)
WHITE = (255, 255, 255)


def badge(c, shape_colour, cx=36, cy=36, r=11):
    c.fill(circle(cx, cy, r + 1.5), WHITE)
    c.fill(circle(cx, cy, r), shape_colour)


def cross(c, cx=36, cy=36, r=6, width=3.2):
    c.fill(union(segment(cx - r, cy - r, cx + r, cy + r, width), segment(cx - r, cy + r, cx + r, cy - r, width)), WHITE)


def tick(c, cx=36, cy=36):
    c.fill(union(segment(cx - 6, cy, cx - 2, cy + 5, 3.2), segment(cx - 2, cy + 5, cx + 6, cy - 5, 3.2)), WHITE)


def person(c, colour, ox=0, oy=0):
    c.fill(circle(20 + ox, 14 + oy, 8), colour)
    c.fill(minus(circle(20 + ox, 44 + oy, 17), rect(0, 44 + oy, 48, 48)), colour)


def icon_logon(c):
    person(c, BLUE)
    badge(c, GREEN)
    tick(c)


def icon_logon_failed(c):
    person(c, BLUE)
    badge(c, ORANGE)
    cross(c)


def icon_auth(c):
    # A key: bow, shaft and two bits.
    c.fill(ring(15, 24, 10, 4.5), BLUE)
    c.fill(rect(24, 21, 44, 27), BLUE)
    c.fill(rect(34, 27, 38, 33), BLUE)
    c.fill(rect(40, 27, 44, 35), BLUE)


def icon_lockout(c):
    c.fill(minus(rounded(12, 4, 36, 30, 12), rounded(17, 9, 31, 30, 7)), GREY)
    c.fill(rounded(7, 20, 41, 44, 4), RED)
    c.fill(union(circle(24, 30, 4), rect(22, 30, 26, 38)), WHITE)


def icon_policy(c):
    shield = polygon([(24, 3), (42, 9), (41, 26), (35, 36), (24, 45), (13, 36), (7, 26), (6, 9)])
    c.fill(shield, AMBER)
    c.fill(polygon([(24, 8), (37, 12.5), (36.5, 25), (32, 33), (24, 40)]), (200, 140, 20))
    c.fill(union(rounded(21.5, 13, 26.5, 29, 2.5), circle(24, 34.5, 2.8)), WHITE)


def icon_web(c):
    c.fill(circle(22, 22, 17), LIGHTBLUE)
    grid = union(ring(22, 22, 17, 15.6),
                 lambda x, y: abs(((x - 22) / 8.0) ** 2 + ((y - 22) / 17.0) ** 2 - 1) < 0.12,
                 rect(5, 21.3, 39, 22.7), rect(21.3, 5, 22.7, 39),
                 rect(7, 13.3, 37, 14.5), rect(7, 29.5, 37, 30.7))
    c.fill(grid, BLUE)
    badge(c, RED)
    c.fill(rect(29.5, 34, 42.5, 38), WHITE)


def icon_malware(c):
    legs = union(*[segment(24, y, x, y + dy, 2.6)
                   for x, y, dy in [(8, 20, -4), (40, 20, -4), (6, 28, 0), (42, 28, 0), (8, 36, 5), (40, 36, 5)]])
    c.fill(legs, DARK)
    c.fill(union(segment(20, 10, 15, 3, 2.2), segment(28, 10, 33, 3, 2.2)), DARK)
    c.fill(circle(24, 13, 7), DARK)
    c.fill(lambda x, y: ((x - 24) / 11.0) ** 2 + ((y - 29) / 15.0) ** 2 <= 1, RED)
    c.fill(rect(23.2, 15, 24.8, 44), DARK)
    c.fill(union(circle(19, 25, 2.5), circle(29, 31, 2.5), circle(19, 36, 2)), (120, 20, 20))


def icon_malware_alert(c):
    icon_malware(c)
    badge(c, AMBER, 37, 37, 10)
    c.fill(union(rounded(35.6, 30, 38.4, 39, 1.3), circle(37, 42.5, 1.6)), DARK)


def usb_stick(c, colour):
    c.fill(rounded(10, 16, 36, 46, 4), colour)
    c.fill(rect(15, 3, 31, 16), (190, 196, 204))
    c.fill(union(rect(18, 7, 21, 11), rect(25, 7, 28, 11)), GREY)
    c.fill(circle(23, 32, 4), WHITE)


def icon_device(c):
    usb_stick(c, TEAL)


def icon_device_connected(c):
    usb_stick(c, TEAL)
    badge(c, GREEN)
    tick(c)


def icon_device_blocked(c):
    usb_stick(c, TEAL)
    c.fill(circle(36, 36, 12.5), WHITE)
    c.fill(union(ring(36, 36, 11, 7.5), segment(28.5, 43.5, 43.5, 28.5, 3.6)), RED)


def icon_device_readonly(c):
    usb_stick(c, TEAL)
    badge(c, AMBER)
    c.fill(minus(rounded(31, 27, 41, 38, 4.5), rounded(33.5, 29.5, 38.5, 38, 2.5)), DARK)
    c.fill(rounded(29.5, 33, 42.5, 43, 1.5), DARK)


def icon_firewall(c):
    brick = (190, 70, 40)
    c.fill(rect(3, 8, 45, 42), (235, 225, 215))
    rows = [(8, 0), (16.8, 7), (25.6, 0), (34.4, 7)]
    shapes = []
    for y, offset in rows:
        x = 3 - offset
        while x < 45:
            shapes.append(rect(max(x + 0.8, 3), y + 0.8, min(x + 13.2, 45), y + 8))
            x += 14
    c.fill(union(*shapes), brick)


def icon_inbound(c):
    icon_firewall(c)
    badge(c, BLUE, 36, 36, 10.5)
    c.fill(union(segment(29, 36, 41, 36, 3), polygon([(28, 36), (34, 30.5), (34, 41.5)])), WHITE)


def icon_outbound(c):
    icon_firewall(c)
    badge(c, BLUE, 36, 36, 10.5)
    c.fill(union(segment(31, 36, 42, 36, 3), polygon([(44, 36), (38, 30.5), (38, 41.5)])), WHITE)


def gear(c, colour, cx=22, cy=22, r=15):
    teeth = []
    for k in range(8):
        a = k * math.pi / 4
        teeth.append(segment(cx + math.cos(a) * (r - 4), cy + math.sin(a) * (r - 4),
                             cx + math.cos(a) * (r + 2), cy + math.sin(a) * (r + 2), 6.5))
    c.fill(minus(union(circle(cx, cy, r - 1), *teeth), circle(cx, cy, 5.5)), colour)


def icon_service(c):
    gear(c, GREY, 24, 24, 16)


def icon_service_new(c):
    gear(c, GREY)
    badge(c, AMBER)
    c.fill(union(rounded(34.6, 28.5, 37.4, 38, 1.3), circle(36, 41.8, 1.7)), DARK)


def icon_info(c):
    c.fill(circle(24, 24, 22), BLUE)
    c.fill(union(circle(24, 13, 4), rounded(20, 20, 28, 38, 2)), WHITE)


def icon_warning(c):
    c.fill(polygon([(24, 3), (46, 43), (2, 43)]), AMBER)
    c.fill(union(rounded(21.5, 15, 26.5, 32, 2.5), circle(24, 37, 3)), DARK)


def icon_alert(c):
    c.fill(circle(24, 24, 22), RED)
    c.fill(union(rounded(21, 9, 27, 30, 3), circle(24, 37, 3.5)), WHITE)


PICTURES = {
    # name: (drawing, size in pixels)
    "auth.png": (icon_auth, 48),
    "logon.png": (icon_logon, 48),
    "logon_failed.png": (icon_logon_failed, 48),
    "lockout.png": (icon_lockout, 48),
    "policy.png": (icon_policy, 48),
    "web_blocked.png": (icon_web, 48),
    "malware.png": (icon_malware, 48),
    "malware_alert.png": (icon_malware_alert, 48),
    "device.png": (icon_device, 48),
    "device_connected.png": (icon_device_connected, 48),
    "device_blocked.png": (icon_device_blocked, 48),
    "device_readonly.png": (icon_device_readonly, 48),
    "firewall.png": (icon_firewall, 48),
    "inbound.png": (icon_inbound, 48),
    "outbound.png": (icon_outbound, 48),
    "service.png": (icon_service, 48),
    "service_new.png": (icon_service_new, 48),
    "info.png": (icon_info, 16),
    "warning.png": (icon_warning, 16),
    "alert.png": (icon_alert, 16),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    os.makedirs(folder, exist_ok=True)
    for name, (draw, base) in sorted(PICTURES.items()):
        # Each picture also at twice its size, as name@2x.png: the detail
        # pane takes that one on a screen of two device pixels per pixel.
        for factor in (1, 2):
            size = base * factor
            canvas = Canvas(size)

            class Scaled:
                # Drawings use a 48-pixel grid whatever the picture's size.
                def fill(self, shape, colour, alpha=1.0, size=size, canvas=canvas):
                    canvas.fill(scaled(shape, size) if size != 48 else shape, colour, alpha)

            draw(Scaled())
            file_name = name if factor == 1 else name.replace(".png", "@2x.png")
            with open(os.path.join(folder, file_name), "wb") as out:
                out.write(canvas.png())
            print(file_name)


if __name__ == "__main__":
    main()
