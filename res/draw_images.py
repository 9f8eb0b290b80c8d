#!/usr/bin/env python3
"""Draws the toolbar strip and the application icon of the viewer as XPM files.

Run from anywhere: python3 res/draw_images.py. The outputs are committed; rerun after
changing a drawing here.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16 colours of the classic palette; '.' stays transparent so the button face shows.
PALETTE = {
    '.': 'None',
    'k': '#000000', 'm': '#800000', 'e': '#008000', 'o': '#808000',
    'n': '#000080', 'p': '#800080', 't': '#008080', 'g': '#808080',
    'l': '#C0C0C0', 'r': '#FF0000', 'G': '#00FF00', 'y': '#FFFF00',
    'b': '#0000FF', 'M': '#FF00FF', 'c': '#00FFFF', 'w': '#FFFFFF',
}

W, H = 16, 15

BUTTONS = {
    'new': [
        "................",
        "..kkkkkkkk......",
        "..kwwwwwwkk.....",
        "..kwwwwwwkwk....",
        "..kwwwwwwkwwk...",
        "..kwwwwwwkkkkk..",
        "..kwwwwwwwwwwk..",
        "..kwwwwwwwwwwk..",
        "..kwwwwwwwwwwk..",
        "..kwwwwwwwwwwk..",
        "..kwwwwwwwwwwk..",
        "..kwwwwwwwwwwk..",
        "..kwwwwwwwwwwk..",
        "..kkkkkkkkkkkk..",
        "................",
    ],
    'open': [
        "................",
        "..........kkk...",
        ".........k...k.k",
        "..............kk",
        "..kkk........kkk",
        ".kyykkkkkkkk....",
        ".kyyyyyyyyyk....",
        ".kyyyyyyyyyk....",
        ".kyyykkkkkkkkkkk",
        ".kyykoooooooooook",
        ".kyykoooooooook.",
        ".kykoooooooook..",
        ".kkoooooooook...",
        ".kkkkkkkkkkk....",
        "................",
    ],
    'save': [
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kgkwwwwwwwwkgk.",
        ".kgkwwwwwwwwkkk.",
        ".kgkwwwwwwwwkgk.",
        ".kgkwwwwwwwwkgk.",
        ".kgkwwwwwwwwkgk.",
        ".kggkkkkkkkkggk.",
        ".kggggggggggggk.",
        ".kggkkkkkkkkggk.",
        ".kggkkkkkwwkggk.",
        ".kggkkkkkwwkggk.",
        ".kggkkkkkwwkggk.",
        "..kkkkkkkkkkkkk.",
        "................",
    ],
    'cut': [
        "................",
        "....k.....k.....",
        "....k.....k.....",
        "....k.....k.....",
        "....kk...kk.....",
        ".....k...k......",
        ".....kk.kk......",
        "......kkk.......",
        ".......k........",
        ".....nnknnn.....",
        "....n..n...n....",
        "...n...n....n...",
        "...n...n....n...",
        "....nnn......nn.",
        "................",
    ],
    'copy': [
        "................",
        "kkkkkk..........",
        "kwwwwkk.........",
        "kwkkwkwk........",
        "kwwwwkkkkk......",
        "kwkkkwwnnnnnn...",
        "kwwwwwwnwwwwnn..",
        "kwkkkkknwkkwnwn.",
        "kwwwwwwnwwwwnnnn",
        "kkkkkkknwkkkkkwn",
        ".......nwwwwwwwn",
        ".......nwkkkkkwn",
        ".......nwwwwwwwn",
        ".......nnnnnnnnn",
        "................",
    ],
    'paste': [
        "................",
        "....kkkkk.......",
        ".kkkkyyykkkk....",
        "kooklllllkook...",
        "kookkkkkkkook...",
        "koooooooooook...",
        "koooonnnnnnnnn..",
        "koooonwwwwwwnwn.",
        "koooonwkkkkwnwwn",
        "koooonwwwwwwnnnn",
        "koooonwkkkkkkkwn",
        "koooonwwwwwwwwwn",
        ".kkkknwkkkkkkkwn",
        ".....nwwwwwwwwwn",
        ".....nnnnnnnnnnn",
    ],
    'print': [
        "................",
        "....kkkkkkkkk...",
        "...kwwwwwwwwk...",
        "...kwkkkkkwk....",
        "..kwwwwwwwwk....",
        "..kwkkkkkwk.....",
        ".kkkkkkkkkkkkk..",
        "kllllllllllllkk.",
        "kkkkkkkkkkkkkklk",
        "kllllllllllllkkk",
        "klllllllllyyylkk",
        "kllllllllllllklk",
        "kkkkkkkkkkkkkkkk",
        ".kllllllllllllk.",
        "..kkkkkkkkkkkk..",
    ],
    'about': [
        "................",
        ".....nnnnnn.....",
        "....nn....nn....",
        "...nn......nn...",
        "...nn......nn...",
        "...........nn...",
        "..........nn....",
        ".........nn.....",
        "........nn......",
        ".......nn.......",
        ".......nn.......",
        "................",
        ".......nn.......",
        ".......nn.......",
        "................",
    ],
    'help': [
        "................",
        "k.........nnnn..",
        "kk.......nn..nn.",
        "kwk......nn..nn.",
        "kwwk.........nn.",
        "kwwwk.......nn..",
        "kwwwwk.....nn...",
        "kwwwwwk....nn...",
        "kwwwwwwk........",
        "kwwwkkkkk..nn...",
        "kwwkwk.....nn...",
        "kwk.kwk.........",
        "kk..kwk.........",
        "k....kwk........",
        ".....kk.........",
    ],
}

ORDER = ['new', 'open', 'save', 'cut', 'copy', 'paste', 'print', 'about', 'help']


def fit(rows):
    """Pads or cuts a hand-drawn grid to exactly W x H."""
    rows = (rows + ['.' * W] * H)[:H]
    return [(r + '.' * W)[:W] for r in rows]


def write_xpm(path, name, rows, palette):
    used = sorted({c for r in rows for c in r})
    with open(path, 'w') as f:
        f.write('/* XPM */\n')
        f.write('static const char *%s[] = {\n' % name)
        f.write('"%d %d %d 1",\n' % (len(rows[0]), len(rows), len(used)))
        for c in used:
            f.write('"%s c %s",\n' % (c, palette[c]))
        for i, r in enumerate(rows):
            f.write('"%s"%s\n' % (r, ',' if i + 1 < len(rows) else ''))
        f.write('};\n')


def toolbar():
    grids = [fit(BUTTONS[n]) for n in ORDER]
    return [''.join(g[y] for g in grids) for y in range(H)]


def icon(size=32):
    """A silver disc with a small landscape photo on it."""
    rows = []
    c = (size - 1) / 2.0
    for y in range(size):
        row = ''
        for x in range(size):
            d = math.hypot(x - c, y - c)
            ch = '.'
            if d <= size / 2.0 - 0.5:
                ch = 'l'
                if d > size / 2.0 - 1.6:
                    ch = 'k'
                elif d > size / 2.0 - 3.0:
                    ch = 'g'
                elif (x + y) % 7 == 0 and d > 6:
                    ch = 'w'
                if d < 4.0:
                    ch = 'k'
                if d < 2.6:
                    ch = '.'
            # The photo: a framed picture laid over the lower right of the disc.
            px, py = x - 13, y - 15
            if 0 <= px < 18 and 0 <= py < 15:
                if px in (0, 17) or py in (0, 14):
                    ch = 'k'
                elif py < 8:
                    ch = 'b' if math.hypot(px - 12, py - 4) > 2.2 else 'y'
                else:
                    ch = 'e'
                # A mountain in front of the sky.
                if 1 <= py < 14 and 1 <= px < 17 and py >= 11 - min(px, 12 - px) and px < 12 and py < 11:
                    ch = 'g'
            row += ch
        rows.append(row)
    return rows


if __name__ == '__main__':
    write_xpm(os.path.join(HERE, 'toolbar.xpm'), 'toolbar', toolbar(), PALETTE)
    write_xpm(os.path.join(HERE, 'mivo.xpm'), 'mivo', icon(), PALETTE)
