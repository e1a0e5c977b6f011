#!/usr/bin/env python3
"""Draws the client's artwork into resources/images (resources/CMakeLists.txt compiles it in).

Every picture is plain SVG written from the shapes below (one palette for all of them);
the two animations are GIFs drawn frame by frame with ImageMagick's `convert`.
Run `bash scripts/make-art.sh` after changing anything here and commit the results.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from textoutline import outline_path  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
OUT = os.path.join(ROOT, 'resources', 'images')

# Palette (matches the style sheets).
BAND = '#00ADFA'        # window band rgb(0,173,250)
BLUE = '#409CF7'        # push buttons rgb(64,156,247)
DEEP = '#3375D6'        # hall blue rgb(51,117,214)
MSG = '#4E8CF9'         # message box band
SELECT = '#1B84E0'      # selected tab text rgb(27,132,224)
ACCENT = '#00ADFF'
GREY = '#828891'        # text rgb(130,136,145)
TOOL = '#7A8799'        # tool-row icons at rest
LINE = '#BACAD4'        # field borders rgb(186,202,212)
ICON = '#88AEE3'        # field icons rgb(136,174,227)
RED = '#FF4848'
ORANGE = '#FF9F2E'
GREEN = '#2DB36B'
WHITE = '#FFFFFF'
FONT = "Noto Sans CJK SC"

images = {}   # resource path -> file name under resources/images


def svg(path, w, h, body, defs=''):
    group, name = path.strip(':/').split('/')
    rel = f'{group}/{name}.svg'
    full = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8') as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n')
        if defs:
            f.write(f'<defs>{defs}</defs>\n')
        f.write(body.strip() + '\n</svg>\n')
    images[path] = rel


def lingrad(id_, c1, c2, vertical=True, o1=1, o2=1):
    x2, y2 = ('0', '1') if vertical else ('1', '0')
    return (f'<linearGradient id="{id_}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{c1}" stop-opacity="{o1}"/>'
            f'<stop offset="1" stop-color="{c2}" stop-opacity="{o2}"/></linearGradient>')


def stroke(color, width=1.6):
    return f'fill="none" stroke="{color}" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round"'


def text(x, y, size, content, color=WHITE, weight='bold', anchor='middle'):
    # Outlines, not <text>: the pictures paint the same without the font, and faster.
    style = 'bold' if weight == 'bold' else 'regular'
    return outline_path(content, f'{FONT}:{style}', size, x, y, anchor) + f' fill="{color}"/>'



# ---- glyphs, drawn in a 16 x 16 box, placed with a transform -----------------------------

def g_house(c, w=1.6):
    return f'<path d="M2.5 7.5 L8 2.8 L13.5 7.5 M4 6.5 V13.2 H12 V6.5 M6.6 13.2 V9.6 H9.4 V13.2" {stroke(c, w)}/>'


def g_grid(c, w=1.6):
    return ''.join(f'<rect x="{x}" y="{y}" width="5" height="5" rx="1" {stroke(c, w)}/>'
                   for x, y in ((2.5, 2.5), (8.5, 2.5), (2.5, 8.5), (8.5, 8.5)))


def g_gift(c, w=1.6):
    return (f'<rect x="2.5" y="6" width="11" height="3" rx="0.6" {stroke(c, w)}/>'
            f'<path d="M3.5 9 V13.5 H12.5 V9 M8 6 V13.5 M8 6 C6.5 2.5 3.8 3.2 5 5 C5.6 5.8 7 6 8 6 C9 6 10.4 5.8 11 5 C12.2 3.2 9.5 2.5 8 6" {stroke(c, w)}/>')


def g_people(c, w=1.5):
    return (f'<circle cx="6" cy="5.5" r="2.4" {stroke(c, w)}/><path d="M2 13.5 C2 10 4 8.7 6 8.7 C8 8.7 10 10 10 13.5" {stroke(c, w)}/>'
            f'<path d="M10.2 3.4 C11.8 3.2 13 4.3 12.9 5.7 C12.8 7 11.8 7.8 10.8 7.9 M12 9.2 C13.3 9.7 14.2 11 14.2 13.2" {stroke(c, w)}/>')


def g_person(c, w=1.6):
    return f'<circle cx="8" cy="5.2" r="2.7" {stroke(c, w)}/><path d="M3 14 C3 10.3 5.3 8.8 8 8.8 C10.7 8.8 13 10.3 13 14" {stroke(c, w)}/>'


def g_split(c, w=1.5):
    return (f'<rect x="2" y="2.5" width="8" height="7" rx="1" {stroke(c, w)}/>'
            f'<rect x="6" y="6.5" width="8" height="7" rx="1" {stroke(c, w)}/>')


def g_combine(c, w=1.6):
    return (f'<rect x="2.5" y="2.5" width="11" height="11" rx="1.2" {stroke(c, w)}/>'
            f'<path d="M5 5 L8 8 M8 5.6 V8 H5.6 M11 11 L8 8" {stroke(c, w)}/>')


def g_speaker(c, w=1.5):
    return f'<path d="M2.5 6 H5 L8.5 3 V13 L5 10 H2.5 Z" {stroke(c, w)}/>'


def g_sound(c, w=1.5):
    return g_speaker(c, w) + f'<path d="M10.5 5.8 C11.6 7 11.6 9 10.5 10.2 M12.3 4 C14.3 6 14.3 10 12.3 12" {stroke(c, w)}/>'


def g_mute(c, w=1.5):
    return g_speaker(c, w) + f'<path d="M10.5 6 L14 9.8 M14 6 L10.5 9.8" {stroke(c, w)}/>'


def g_full(c, w=1.6):
    return f'<path d="M2.5 6 V2.5 H6 M10 2.5 H13.5 V6 M13.5 10 V13.5 H10 M6 13.5 H2.5 V10" {stroke(c, w)}/>'


def g_refresh(c, w=1.6):
    return f'<path d="M13 8 A5 5 0 1 1 11.4 4.3 M11.8 1.8 V4.8 H8.8" {stroke(c, w)}/>'


def g_hide(c, w=1.5):
    return (f'<path d="M1.8 8 C3.6 4.8 5.8 3.6 8 3.6 C10.2 3.6 12.4 4.8 14.2 8 C12.4 11.2 10.2 12.4 8 12.4 C5.8 12.4 3.6 11.2 1.8 8 Z" {stroke(c, w)}/>'
            f'<circle cx="8" cy="8" r="2" {stroke(c, w)}/><path d="M2.5 13.5 L13.5 2.5" {stroke(c, w)}/>')


def g_flag(c, w=1.5):
    return f'<path d="M3.5 14 V2.5 M3.5 3 C6 1.8 8 4.4 12.8 3 V9 C8 10.4 6 7.8 3.5 9" {stroke(c, w)}/>'


def g_mail(c, w=1.5):
    return f'<rect x="2" y="3.5" width="12" height="9" rx="1.2" {stroke(c, w)}/><path d="M2.5 4.5 L8 8.8 L13.5 4.5" {stroke(c, w)}/>'


def g_gamepad(c, w=1.5):
    return (f'<path d="M4.5 4.5 H11.5 C13.6 4.5 14.8 8 15 11 C15.2 13 13.4 13.6 12.2 12.2 L10.8 10.5 H5.2 L3.8 12.2 C2.6 13.6 0.8 13 1 11 C1.2 8 2.4 4.5 4.5 4.5 Z" {stroke(c, w)}/>'
            f'<path d="M5 6.3 V8.9 M3.7 7.6 H6.3" {stroke(c, w)}/><circle cx="10.6" cy="7" r="0.8" fill="{c}"/><circle cx="12" cy="8.6" r="0.8" fill="{c}"/>')


def g_cross(c, w=1.6, a=4.5, b=11.5):
    return f'<path d="M{a} {a} L{b} {b} M{b} {a} L{a} {b}" {stroke(c, w)}/>'


def g_coin(c):
    return (f'<circle cx="8" cy="8" r="6.5" fill="{c}"/>'
            f'<path d="M5.4 4.6 L8 7.6 L10.6 4.6 M8 7.6 V12 M5.6 8.3 H10.4 M5.6 10.2 H10.4" {stroke(WHITE, 1.3)}/>')


def g_headset(c, w=1.6):
    return (f'<path d="M3 10 V8 A5 5 0 0 1 13 8 V10" {stroke(c, w)}/>'
            f'<rect x="2" y="8.8" width="2.6" height="4" rx="1" fill="{c}"/><rect x="11.4" y="8.8" width="2.6" height="4" rx="1" fill="{c}"/>'
            f'<path d="M12.7 12.8 C12.4 14 11 14.4 9 14.4" {stroke(c, 1.2)}/>')


def g_rocket(c):
    return (f'<path d="M8 1.5 C10.6 3.2 11.4 6.4 10.6 10 H5.4 C4.6 6.4 5.4 3.2 8 1.5 Z" fill="{c}"/>'
            f'<circle cx="8" cy="6" r="1.3" fill="{WHITE}"/>'
            f'<path d="M5.4 8 L3.4 10.8 L5.6 10.6 Z M10.6 8 L12.6 10.8 L10.4 10.6 Z" fill="{c}"/>'
            f'<path d="M6.6 11.4 C6.8 12.8 7.4 13.8 8 14.6 C8.6 13.8 9.2 12.8 9.4 11.4 Z" fill="{ORANGE}"/>')


def g_bubble(c, w=1.5):
    return (f'<path d="M2.5 3.5 H13.5 V11 H7 L4.2 13.5 V11 H2.5 Z" {stroke(c, w)}/>'
            f'<path d="M5 6.3 H11 M5 8.6 H9" {stroke(c, w)}/>')


def g_gear(c, w=1.5):
    teeth = ''.join(f'<rect x="7" y="1.2" width="2" height="3" rx="0.5" fill="{c}" transform="rotate({a} 8 8)"/>'
                    for a in range(0, 360, 45))
    return teeth + f'<circle cx="8" cy="8" r="4.3" {stroke(c, w)}/><circle cx="8" cy="8" r="1.7" {stroke(c, w)}/>'


def g_lock(c, w=1.5):
    return f'<rect x="3" y="7" width="10" height="7" rx="1.2" {stroke(c, w)}/><path d="M5.2 7 V5 A2.8 2.8 0 0 1 10.8 5 V7 M8 9.6 V11.4" {stroke(c, w)}/>'


def g_lockcheck(c, w=1.5):
    return f'<rect x="3" y="7" width="10" height="7" rx="1.2" {stroke(c, w)}/><path d="M5.2 7 V5 A2.8 2.8 0 0 1 10.8 5 V7 M5.8 10.4 L7.4 12 L10.4 9" {stroke(c, w)}/>'


def g_shield(c, w=1.5):
    return f'<path d="M8 1.8 L13.2 3.8 V7.6 C13.2 10.8 11 13 8 14.4 C5 13 2.8 10.8 2.8 7.6 V3.8 Z" {stroke(c, w)}/><path d="M5.6 8 L7.4 9.8 L10.6 6.4" {stroke(c, w)}/>'


def g_folder(c, w=1.5):
    return f'<path d="M2 4 H6.3 L7.8 5.6 H14 V13 H2 Z M2 7.4 H14" {stroke(c, w)}/>'


def g_check(c, w=2):
    return f'<path d="M3.8 8.3 L6.8 11.2 L12.4 5" {stroke(c, w)}/>'


def place(glyph, x, y, scale=1.0):
    return f'<g transform="translate({x} {y}) scale({scale})">{glyph}</g>'


def icon(path, size, glyph, pad=0):
    """A glyph alone on a transparent square of `size` pixels."""
    s = (size - 2 * pad) / 16.0
    svg(path, size, size, place(glyph, pad, pad, s))


# ---- title-bar buttons (white glyphs on the blue bands) -----------------------------------

def title_button(base, glyph):
    states = {'': None, 'hover': ('#FFFFFF', 0.22), 'click': ('#000000', 0.16)}
    for suffix, bg in states.items():
        body = ''
        if bg:
            fill = '#E8463A' if base.endswith('close') and suffix == 'hover' else bg[0]
            opacity = 1 if fill == '#E8463A' else bg[1]
            body += f'<rect x="0" y="0" width="29" height="29" fill="{fill}" fill-opacity="{opacity}"/>'
        body += place(glyph, 6.5, 6.5, 1.0)
        svg(f'{base}{suffix}', 29, 29, body)


def draw_title_buttons():
    title_button(':/pub/mini', f'<path d="M4 11.5 H12" {stroke(WHITE, 1.6)}/>')
    title_button(':/pub/max', f'<rect x="3.5" y="3.5" width="9" height="9" rx="0.8" {stroke(WHITE, 1.5)}/>')
    title_button(':/pub/close', g_cross(WHITE, 1.6, 4, 12))
    title_button(':/pub/set', g_gear(WHITE))
    # The detached game window's band buttons.
    title_button(':/split/combine', g_combine(WHITE))
    title_button(':/split/silence', g_mute(WHITE))
    title_button(':/split/charge', g_coin('#FFC24A'))
    title_button(':/split/custom', g_headset(WHITE))
    title_button(':/split/hide', g_hide(WHITE))
    # Feedback on the hall band: the pressed look is the normal one.
    svg(':/hall/feedback', 29, 29, place(g_bubble(WHITE), 6.5, 6.5))
    svg(':/hall/feedbackhover', 29, 29,
        '<rect width="29" height="29" fill="#FFFFFF" fill-opacity="0.22"/>' + place(g_bubble(WHITE), 6.5, 6.5))
    # The user-menu arrow: used on the blue band and as the combo boxes' drop-down arrow,
    # so a white chevron with a grey edge reads on both.
    for suffix, fill in (('', WHITE), ('hover', '#DDEBFF'), ('click', '#BFD8FF')):
        svg(f':/pub/arrow{suffix}', 15, 30,
            f'<path d="M3.5 12.5 L7.5 16.5 L11.5 12.5" fill="none" stroke="{GREY}" stroke-width="3.2" stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="M3.5 12.5 L7.5 16.5 L11.5 12.5" fill="none" stroke="{fill}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>')


# ---- check boxes, radio buttons, select buttons, field icons -------------------------------

def draw_controls():
    svg(':/pub/unchecked', 16, 16, f'<rect x="1.5" y="1.5" width="13" height="13" rx="2.5" fill="#FFFFFF" stroke="{LINE}" stroke-width="1.2"/>')
    svg(':/pub/checked', 16, 16, f'<rect x="1" y="1" width="14" height="14" rx="2.5" fill="{BLUE}"/>' + g_check(WHITE, 1.8))
    svg(':/pub/runchecked', 16, 16, f'<circle cx="8" cy="8" r="6.4" fill="#FFFFFF" stroke="{LINE}" stroke-width="1.2"/>')
    svg(':/pub/rchecked', 16, 16, f'<circle cx="8" cy="8" r="6.4" fill="#FFFFFF" stroke="{BLUE}" stroke-width="1.4"/><circle cx="8" cy="8" r="3.4" fill="{BLUE}"/>')
    svg(':/clean/unchecked', 18, 18, f'<circle cx="9" cy="9" r="7.4" fill="#FFFFFF" stroke="{LINE}" stroke-width="1.3"/>')
    svg(':/clean/checked', 18, 18, f'<circle cx="9" cy="9" r="8" fill="{GREEN}"/>' + place(g_check(WHITE, 1.8), 1, 1))
    for name, bg, fg in (('select', '#F5F7FA', TOOL), ('selectclick', '#E3EEFD', SELECT)):
        svg(f':/pub/{name}', 31, 31,
            f'<rect x="0.5" y="0.5" width="30" height="30" rx="2" fill="{bg}" stroke="{LINE}"/>'
            f'<path d="M9 13 L15.5 19.5 L22 13" {stroke(fg, 2)}/>')
    icon(':/pub/user', 18, g_person(ICON))
    icon(':/pub/pass', 18, g_lock(ICON))
    icon(':/pub/repass', 18, g_lockcheck(ICON))
    icon(':/pub/verify', 18, g_shield(ICON))
    svg(':/pub/error', 16, 16, f'<circle cx="8" cy="8" r="7" fill="{RED}"/><path d="M8 4 V9" {stroke(WHITE, 1.8)}/><circle cx="8" cy="11.6" r="1.1" fill="{WHITE}"/>')
    svg(':/pub/defaulthead', 90, 90,
        f'<circle cx="45" cy="45" r="45" fill="url(#hd)"/>'
        f'<circle cx="45" cy="36" r="15" fill="{ICON}"/>'
        f'<path d="M17 78 C20 60 31 54 45 54 C59 54 70 60 73 78 A45 45 0 0 1 17 78 Z" fill="{ICON}"/>',
        lingrad('hd', '#EAF3FF', '#CFE2FB'))


# ---- application icons -------------------------------------------------------------------

def app_icon(path, size):
    s = size / 256.0
    body = (f'<g transform="scale({s})">'
            f'<rect x="8" y="8" width="240" height="240" rx="56" fill="url(#ai)"/>'
            f'<rect x="8" y="8" width="240" height="120" rx="56" fill="#FFFFFF" fill-opacity="0.10"/>'
            f'<g transform="translate(28 36) scale(12.5)">{g_gamepad(WHITE, 1.25)}</g>'
            f'</g>')
    svg(path, size, size, body, lingrad('ai', '#2FC2FF', '#2C6FE0'))


# ---- hall ---------------------------------------------------------------------------------

def draw_hall():
    # Text-mode tool row (white background): grey at rest, blue when selected.
    for name, glyph, size in (('homepage', g_house, 20), ('gamestore', g_grid, 20), ('liwu', g_gift, 18)):
        icon(f':/hall/{name}', size, glyph(TOOL))
    icon(':/hall/homepageselect', 20, g_house(SELECT))
    icon(':/hall/gamestoreselect', 20, g_grid(SELECT))
    icon(':/hall/liwuhoverclick', 18, g_gift(SELECT))
    for name, glyph in (('small', g_people), ('split', g_split), ('nosilence', g_sound), ('full', g_full),
                        ('refresh', g_refresh), ('hide', g_hide)):
        icon(f':/hall/{name}', 16, glyph(DEEP))
    icon(':/hall/huodong', 16, g_flag(ACCENT))
    icon(':/hall/huodonghc', 16, g_flag(SELECT))
    icon(':/hall/message', 16, g_mail(ACCENT))
    icon(':/hall/messagehc', 16, g_mail(SELECT))
    # Plug-in row: icon buttons sized by their pictures (picture + 3 x 3 = 29 x 29, 39 x 29).
    svg(':/hall/charge', 26, 26, place(g_coin(ORANGE), 3, 3, 1.25))
    svg(':/hall/custom', 26, 26, place(g_headset(GREEN), 3, 3, 1.25))
    svg(':/hall/jiasu', 26, 26, place(g_rocket(ORANGE), 3, 3, 1.25))
    svg(':/hall/enterhome', 36, 26,
        f'<rect x="1" y="2" width="34" height="22" rx="4" fill="{BLUE}"/>' + place(g_house(WHITE, 1.7), 10, 5, 1.0))
    # Tab close button: picture + 3 x 3 = 28 x 28.
    svg(':/hall/gameclose', 25, 25, place(g_cross('#9AA3AE', 1.4, 5, 11), 4.5, 4.5))
    svg(':/hall/gamecloseclick', 25, 25, f'<circle cx="12.5" cy="12.5" r="8" fill="{RED}"/>' + place(g_cross(WHITE, 1.5, 5, 11), 4.5, 4.5))
    # Tab icons: the label shows the picture less 5 x 5, so the glyph keeps to the upper left.
    svg(':/hall/mygame', 25, 25, place(g_gamepad(WHITE, 1.4), 2, 4, 1.05))
    svg(':/hall/mygameselect', 25, 25, place(g_gamepad(SELECT, 1.4), 2, 4, 1.05))
    svg(':/small/smallgameclick', 25, 25,
        f'<circle cx="10" cy="12" r="8" fill="{ORANGE}"/>' + place(g_person(WHITE, 1.5), 4.4, 6.4, 0.7))
    svg(':/hall/halltop', 1024, 38,
        '<rect width="1024" height="38" fill="url(#ht)"/>'
        '<path d="M600 38 C700 10 820 0 1024 6 V38 Z" fill="#FFFFFF" fill-opacity="0.06"/>'
        '<path d="M0 30 C180 18 360 36 560 22 S900 8 1024 20 V38 H0 Z" fill="#FFFFFF" fill-opacity="0.05"/>',
        lingrad('ht', '#2A6BD1', '#3C8EEE', vertical=False))
    svg(':/small/big', 16, 16, f'<circle cx="8" cy="8" r="7.5" fill="{BLUE}"/>' + place(g_person(WHITE, 1.6), 2.4, 2.2, 0.7))
    svg(':/small/small', 16, 16, f'<circle cx="8" cy="8" r="7.5" fill="{ORANGE}"/>' + place(g_person(WHITE, 1.8), 3.5, 3.6, 0.56))
    svg(':/small/smallzu', 218, 100,
        f'<rect width="218" height="100" rx="8" fill="#F3F8FF"/>'
        f'<circle cx="62" cy="50" r="30" fill="{BLUE}"/>' + place(g_person(WHITE, 1.3), 44, 32, 2.25) +
        f'<circle cx="156" cy="50" r="24" fill="{ORANGE}"/>' + place(g_person(WHITE, 1.4), 142, 36, 1.75) +
        f'<path d="M97 50 H126" stroke="{LINE}" stroke-width="3" stroke-dasharray="5 4"/>'
        f'<circle cx="111.5" cy="50" r="8" fill="#FFFFFF" stroke="{BLUE}" stroke-width="2"/>'
        f'<path d="M108 50 H115 M111.5 46.5 V53.5" {stroke(BLUE, 2)}/>')


# ---- backgrounds --------------------------------------------------------------------------

def decor(w, h, seed):
    """Soft circles over a band, the same motif in every window."""
    out = ''
    for i, (fx, fy, fr) in enumerate(((0.12, 0.2, 0.22), (0.85, 0.1, 0.3), (0.7, 0.95, 0.18), (0.35, 1.0, 0.12))):
        r = fr * min(w, h * 2) * (1 + 0.1 * ((seed + i) % 3))
        out += f'<circle cx="{fx * w:.0f}" cy="{fy * h:.0f}" r="{r:.0f}" fill="#FFFFFF" fill-opacity="{0.05 + 0.02 * (i % 2):.2f}"/>'
    return out


def band_background(path, w, h, band, title=None, logo=True):
    body = f'<rect width="{w}" height="{h}" fill="#FFFFFF"/>'
    body += f'<rect width="{w}" height="{band}" fill="url(#bg)"/>' + decor(w, band, len(path))
    body += f'<path d="M0 {band - 10} C{w * 0.3:.0f} {band - 22} {w * 0.6:.0f} {band + 2} {w} {band - 14} V{band} H0 Z" fill="#FFFFFF" fill-opacity="0.12"/>'
    # With a title the logo sits higher and smaller, so both stay clear of the avatar below.
    size = 44 if title else min(64, band * 0.42)
    y = 14 if title else band * 0.2
    if logo:
        x = w / 2 - size / 2
        body += (f'<rect x="{x:.1f}" y="{y:.1f}" width="{size:.1f}" height="{size:.1f}" rx="{size * 0.23:.1f}" fill="#FFFFFF" fill-opacity="0.95"/>'
                 + place(g_gamepad(DEEP, 1.3), x + size * 0.12, y + size * 0.14, size * 0.76 / 16))
    if title:
        body += text(w / 2, y + size + 26, 20, title)
    svg(path, w, h, body, lingrad('bg', '#2F9BF5', '#1F6FD8'))


def draw_backgrounds():
    band_background(':/login/loginbg', 331, 490, 159, 'Lumo游戏盒子')
    band_background(':/reg/regbg', 331, 490, 90, None)
    # Installer: the picture fills the band (261) and, stretched, the progress page (326).
    w, h = 684, 261
    body = (f'<rect width="{w}" height="{h}" fill="url(#bg)"/>' + decor(w, h, 3) +
            f'<rect x="{w / 2 - 48}" y="46" width="96" height="96" rx="22" fill="#FFFFFF"/>' +
            place(g_gamepad(DEEP, 1.2), w / 2 - 36, 58, 4.5) +
            text(w / 2, 184, 30, 'Lumo游戏盒子') +
            text(w / 2, 214, 15, '好玩的页游，一个盒子全装下', '#DCEBFF', 'normal'))
    svg(':/install/back', w, h, body, lingrad('bg', '#2F9BF5', '#1F6FD8'))
    # Uninstaller: picture over the upper part, white where the buttons sit.
    w, h = 684, 464
    body = (f'<rect width="{w}" height="{h}" fill="#FFFFFF"/><rect width="{w}" height="324" fill="url(#bg)"/>' +
            decor(w, 324, 5) +
            f'<circle cx="{w / 2}" cy="140" r="56" fill="#FFFFFF" fill-opacity="0.95"/>' +
            place(g_gamepad('#8AA0BD', 1.2), w / 2 - 36, 104, 4.5) +
            text(w / 2, 238, 22, '真的要卸载Lumo游戏盒子吗？') +
            text(w / 2, 268, 14, '卸载后您的游戏记录仍保留在帐号中', '#DCEBFF', 'normal'))
    svg(':/uninstall/bg1', w, h, body, lingrad('bg', '#2F9BF5', '#1F6FD8'))
    w, h = 684, 324
    body = (f'<rect width="{w}" height="{h}" fill="#FFFFFF"/><rect width="{w}" height="230" fill="url(#bg)"/>' +
            decor(w, 230, 7) +
            f'<circle cx="{w / 2}" cy="100" r="46" fill="#FFFFFF"/>' + place(g_check(GREEN, 2.2), w / 2 - 32, 68, 4) +
            text(w / 2, 186, 22, '卸载完成，期待与您再会'))
    svg(':/uninstall/bg2', w, h, body, lingrad('bg', '#2F9BF5', '#1F6FD8'))
    w, h = 439, 205
    body = (f'<rect width="{w}" height="{h}" fill="url(#bg)"/>' + decor(w, h, 2) +
            f'<path d="M0 {h - 26} C120 {h - 46} 280 {h - 6} {w} {h - 34} V{h} H0 Z" fill="#FFFFFF" fill-opacity="0.10"/>')
    svg(':/update/top', w, h, body, lingrad('bg', '#2F9BF5', '#1F6FD8'))
    svg(':/update/gou', 67, 66, f'<circle cx="33.5" cy="33" r="30" fill="#FFFFFF"/><circle cx="33.5" cy="33" r="24" fill="{GREEN}"/>' +
        place(g_check(WHITE, 2.2), 17.5, 17, 2))
    w, h = 439, 156
    body = (f'<rect width="{w}" height="{h}" fill="url(#bg)"/>' + decor(w, h, 4) +
            f'<path d="M0 {h - 20} C140 {h - 40} 300 {h} {w} {h - 26} V{h} H0 Z" fill="#FFFFFF" fill-opacity="0.10"/>')
    svg(':/clean/top', w, h, body, lingrad('bg', '#2FB0F5', '#2A78DC'))
    svg(':/clean/cleangif', 80, 80,
        f'<circle cx="40" cy="40" r="38" fill="#FFFFFF" fill-opacity="0.95"/><circle cx="40" cy="40" r="31" fill="none" stroke="{BLUE}" stroke-width="3" stroke-dasharray="150 45" stroke-linecap="round"/>' +
        place(g_rocket(BLUE), 20, 18, 2.5))


# ---- push-button pictures with their captions --------------------------------------------

def push_button(path, w, h, caption, top, bottom, size, border=None, color=WHITE, radius=4):
    stroke_attr = f' stroke="{border}" stroke-width="1"' if border else ''
    body = (f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{radius}" fill="url(#pb)"{stroke_attr}/>'
            + text(w / 2, h / 2 + size * 0.36, size, caption, color))
    svg(path, w, h, body, lingrad('pb', top, bottom))


def draw_buttons():
    blue = [('normal', '#4FA9FA', '#2F86EC'), ('hover', '#68B8FF', '#3F95F5'), ('click', '#2F86EC', '#236FD0')]
    orange = [('normal', '#FFB347', '#FF8A1F'), ('hover', '#FFC266', '#FF9A33'), ('click', '#F08A1C', '#E07412')]
    for suffix, a, b in orange:
        push_button(f':/install/bigquick{suffix}', 245, 60, '快速安装', a, b, 24, radius=6)
        push_button(f':/install/startbox{suffix}', 250, 60, '开始体验', a, b, 24, radius=6)
    for suffix, a, b in blue[::2]:
        push_button(f':/install/smallquick{suffix}', 95, 34, '立即安装', a, b, 14)
    push_button(':/install/lastnormal', 95, 34, '上一步', '#FFFFFF', '#F2F4F7', 14, LINE, '#6B7785')
    push_button(':/install/lastclick', 95, 34, '上一步', '#EEF2F6', '#E2E7ED', 14, LINE, '#4F5A66')
    icon(':/install/select', 16, g_folder(BLUE))
    push_button(':/uninstall/unins', 133, 40, '继续卸载', '#FFFFFF', '#F2F4F7', 15, LINE, '#6B7785')
    push_button(':/uninstall/uninsclick', 133, 40, '继续卸载', '#EEF2F6', '#E2E7ED', 15, LINE, '#4F5A66')
    push_button(':/uninstall/stay', 133, 40, '我再想想', '#FFB347', '#FF8A1F', 15)
    push_button(':/uninstall/stayclick', 133, 40, '我再想想', '#F08A1C', '#E07412', 15)
    for suffix, a, b in blue:
        name = '' if suffix == 'normal' else suffix
        push_button(f':/uninstall/ok{name}', 164, 45, '完成', a, b, 18)
    for suffix, a, b in orange:
        push_button(f':/clean/clean{suffix}', 123, 40, '一键清理', a, b, 16, radius=20)


# ---- animations (GIF, frame by frame) ----------------------------------------------------

def convert(args):
    subprocess.run(['convert'] + args, check=True)


def draw_animations():
    tmp = tempfile.mkdtemp()
    try:
        import math
        # Wait indicator: eight dots round a white disc, the bright one walking round.
        frames = []
        for f in range(8):
            draw = ['-fill', '#FFFFFF', '-stroke', '#D6E4F5', '-draw', 'circle 27,27 27,2']
            for i in range(8):
                k = (i - f) % 8
                alpha = [1.0, 0.75, 0.55, 0.4, 0.3, 0.25, 0.2, 0.2][k]
                a = 2 * math.pi * i / 8 - math.pi / 2
                x, y = 27 + 14 * math.cos(a), 27 + 14 * math.sin(a)
                r = 4.2 if k == 0 else 3.4
                draw += ['-stroke', 'none', '-fill', f'rgba(64,156,247,{alpha})',
                         '-draw', f'circle {x:.1f},{y:.1f} {x + r:.1f},{y:.1f}']
            out = os.path.join(tmp, f'wait{f}.png')
            convert(['-size', '55x55', 'xc:none'] + draw + [out])
            frames.append(out)
        target = os.path.join(OUT, 'pub', 'waitgif.gif')
        convert(['-delay', '10', '-dispose', 'Background', '-loop', '0'] + frames + [target])
        images[':/pub/waitgif'] = 'pub/waitgif.gif'
        # Progress bar: diagonal stripes moving to the right.
        frames = []
        period = 24
        for f in range(8):
            shift = f * period // 8
            draw = []
            for x0 in range(-48, 602 + 48, period):
                x = x0 + shift
                draw += ['-draw', f'polygon {x},24 {x + 12},0 {x + 24},0 {x + 12},24']
            out = os.path.join(tmp, f'prog{f}.png')
            convert(['-size', '602x24', 'gradient:#4FB0FA-#2A7FE6', '-fill', 'rgba(255,255,255,0.18)'] + draw + [out])
            frames.append(out)
        target = os.path.join(OUT, 'install', 'progressgif.gif')
        convert(['-delay', '6', '-loop', '0'] + frames + ['-layers', 'Optimize', target])
        images[':/install/progressgif'] = 'install/progressgif.gif'
    finally:
        shutil.rmtree(tmp)


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    os.makedirs(OUT)
    draw_title_buttons()
    draw_controls()
    app_icon(':/pub/appico16', 16)
    app_icon(':/pub/appico256', 256)
    draw_hall()
    draw_backgrounds()
    draw_buttons()
    draw_animations()
    print(f'{len(images)} pictures written to {OUT}')


if __name__ == '__main__':
    sys.exit(main())
