"""Text of the artwork as glyph outlines, read with FreeType from the face fontconfig picks.

The pictures then paint without a font: the login window's first paint would otherwise load
a bold CJK face and shape text only for its title.
"""
import ctypes
import ctypes.util
import subprocess

FT = ctypes.CDLL(ctypes.util.find_library('freetype') or 'libfreetype.so.6')
FT_Pos = ctypes.c_long

class FT_Vector(ctypes.Structure):
    _fields_ = [('x', FT_Pos), ('y', FT_Pos)]

class FT_Outline(ctypes.Structure):
    _fields_ = [('n_contours', ctypes.c_short), ('n_points', ctypes.c_short),
                ('points', ctypes.POINTER(FT_Vector)), ('tags', ctypes.c_char_p),
                ('contours', ctypes.POINTER(ctypes.c_short)), ('flags', ctypes.c_int)]

class FT_Generic(ctypes.Structure):
    _fields_ = [('data', ctypes.c_void_p), ('finalizer', ctypes.c_void_p)]

class FT_Bitmap(ctypes.Structure):
    _fields_ = [('rows', ctypes.c_uint), ('width', ctypes.c_uint), ('pitch', ctypes.c_int),
                ('buffer', ctypes.c_void_p), ('num_grays', ctypes.c_ushort),
                ('pixel_mode', ctypes.c_ubyte), ('palette_mode', ctypes.c_ubyte), ('palette', ctypes.c_void_p)]

class FT_GlyphSlotRec(ctypes.Structure):
    _fields_ = [('library', ctypes.c_void_p), ('face', ctypes.c_void_p), ('next', ctypes.c_void_p),
                ('glyph_index', ctypes.c_uint), ('generic', FT_Generic), ('metrics', FT_Pos * 8),
                ('linearHoriAdvance', ctypes.c_long), ('linearVertAdvance', ctypes.c_long),
                ('advance', FT_Vector), ('format', ctypes.c_uint), ('bitmap', FT_Bitmap),
                ('bitmap_left', ctypes.c_int), ('bitmap_top', ctypes.c_int), ('outline', FT_Outline)]

class FT_FaceRec(ctypes.Structure):
    _fields_ = [('num_faces', ctypes.c_long), ('face_index', ctypes.c_long), ('face_flags', ctypes.c_long),
                ('style_flags', ctypes.c_long), ('num_glyphs', ctypes.c_long),
                ('family_name', ctypes.c_char_p), ('style_name', ctypes.c_char_p),
                ('num_fixed_sizes', ctypes.c_int), ('available_sizes', ctypes.c_void_p),
                ('num_charmaps', ctypes.c_int), ('charmaps', ctypes.c_void_p), ('generic', FT_Generic),
                ('bbox', FT_Pos * 4), ('units_per_EM', ctypes.c_ushort), ('ascender', ctypes.c_short),
                ('descender', ctypes.c_short), ('height', ctypes.c_short),
                ('max_advance_width', ctypes.c_short), ('max_advance_height', ctypes.c_short),
                ('underline_position', ctypes.c_short), ('underline_thickness', ctypes.c_short),
                ('glyph', ctypes.POINTER(FT_GlyphSlotRec))]

MoveTo = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(FT_Vector), ctypes.c_void_p)
ConicTo = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(FT_Vector), ctypes.POINTER(FT_Vector), ctypes.c_void_p)
CubicTo = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(FT_Vector), ctypes.POINTER(FT_Vector),
                           ctypes.POINTER(FT_Vector), ctypes.c_void_p)

class FT_Outline_Funcs(ctypes.Structure):
    _fields_ = [('move_to', MoveTo), ('line_to', MoveTo), ('conic_to', ConicTo), ('cubic_to', CubicTo),
                ('shift', ctypes.c_int), ('delta', FT_Pos)]

FT_LOAD_NO_SCALE = 1
FT_LOAD_NO_HINTING = 2


def font_file(pattern):
    out = subprocess.run(['fc-match', '-f', '%{file}\n%{index}', pattern], capture_output=True, text=True,
                         check=True).stdout.split('\n')
    return out[0], int(out[1] or 0)


def outline_path(content, pattern, size, x, y, anchor='middle'):
    """SVG path data of `content` set in the face fontconfig picks for `pattern`, `size`
    pixels high, its baseline at y; x is its middle or start as `anchor` says."""
    path, index = font_file(pattern)
    lib = ctypes.c_void_p()
    face = ctypes.POINTER(FT_FaceRec)()
    if FT.FT_Init_FreeType(ctypes.byref(lib)) or FT.FT_New_Face(lib, path.encode(), index, ctypes.byref(face)):
        raise RuntimeError(f'cannot open {path}')
    scale = size / face.contents.units_per_EM
    glyphs, pen = [], 0
    for ch in content:
        gi = FT.FT_Get_Char_Index(face, ord(ch))
        if not gi or FT.FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING):
            raise RuntimeError(f'no glyph for {ch!r} in {path}')
        slot = face.contents.glyph.contents
        cmds = []
        def pt(v, ox=pen):
            return f'{(ox + v.contents.x) * scale:.2f} {-v.contents.y * scale:.2f}'
        funcs = FT_Outline_Funcs(
            MoveTo(lambda to, u: cmds.append(('Z' if cmds else '') + 'M' + pt(to)) or 0),
            MoveTo(lambda to, u: cmds.append('L' + pt(to)) or 0),
            ConicTo(lambda c, to, u: cmds.append('Q' + pt(c) + ' ' + pt(to)) or 0),
            CubicTo(lambda c1, c2, to, u: cmds.append('C' + pt(c1) + ' ' + pt(c2) + ' ' + pt(to)) or 0),
            0, 0)
        FT.FT_Outline_Decompose(ctypes.byref(slot.outline), ctypes.byref(funcs), None)
        if cmds:
            glyphs.append(''.join(cmds) + 'Z')
        pen += slot.advance.x
    FT.FT_Done_Face(face)
    FT.FT_Done_FreeType(lib)
    width = pen * scale
    left = x - width / 2 if anchor == 'middle' else x
    return f'<path transform="translate({left:.2f} {y:.2f})" d="{"".join(glyphs)}"'
