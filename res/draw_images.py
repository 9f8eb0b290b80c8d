#!/usr/bin/env python3
"""Draws the viewer's toolbar strip as an XPM file.

Run from anywhere: python3 res/draw_images.py. The output is committed; rerun after
changing a drawing here. The application icon is not drawn here: it is
res/org.mivo.Mivo.svg, rendered at build time.
"""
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


if __name__ == '__main__':
    write_xpm(os.path.join(HERE, 'toolbar.xpm'), 'toolbar', toolbar(), PALETTE)
