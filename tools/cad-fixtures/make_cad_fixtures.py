#!/usr/bin/python3
"""Fixtures of the CAD exchange, made with ezdxf (Debian's python3-ezdxf, run by Debian's python3).

    make_cad_fixtures.py templates OUT      DXF templates: OUT/template2000.dxf (R2000, ANSI_1251) and
                                            OUT/template2013.dxf (R2013, UTF-8), Cyrillic layers and blocks
    make_cad_fixtures.py drawing OUT        an ezdxf drawing exported as text (drawing.pll, drawing.pnt,
                                            drawing.txt: code page 1251, CR LF, "," and "." separators) and
                                            its geometry as ezdxf gives it (drawing.json)
    make_cad_fixtures.py autoimport OUT     a folder for the automatic import: a file for every step, names
                                            on disk in UTF-8 and in code page 1251, and what each holds
                                            (manifest.json)
    make_cad_fixtures.py readback DXF       the entities of ENTITIES read back, as JSON on stdout, and what
                                            ezdxf's audit finds
    make_cad_fixtures.py examples OUT       the examples: OUT/CadTextExport (a folder for the automatic import,
                                            names in UTF-8) and OUT/CadTemplate.dxf (an R2000 template)
"""
import json
import math
import os
import sys

import ezdxf
import ezdxf.recover

LAYERS = ["Борт", "Колодцы", "Разметка"]
BLOCKS = ["Колодец", "Знак"]


def template(version, codepage):
    doc = ezdxf.new(version, setup=False)
    if codepage:
        doc.encoding = codepage
    for name in LAYERS:
        doc.layers.add(name)
    for name in BLOCKS:
        block = doc.blocks.new(name)
        block.add_circle((0, 0), 0.5)
    msp = doc.modelspace()
    # Something of the template's own, which the output keeps.
    msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "Борт"})
    return doc


def make_templates(out):
    template("R2000", "cp1251").saveas(os.path.join(out, "template2000.dxf"))
    template("R2013", None).saveas(os.path.join(out, "template2013.dxf"))


def number(v, comma):
    text = repr(float(v))
    return text.replace(".", ",") if comma else text


def point_line(p, comma, z=0.0):
    return "%s;%s;%s;" % (number(p[0], comma), number(p[1], comma), number(z, comma))


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))


def make_drawing(out):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (10.25, 0.5), (20.125, -3.75)])
    msp.add_lwpolyline([(100.5, 200.25), (110.75, 210.5), (120, 200), (130.5, 215.25)])
    msp.add_arc((50, 60), 7.5, 10, 100)       # start < end
    msp.add_arc((-20, 30), 12.25, 300, 45)    # end < start: through 0
    msp.add_arc((5, -5), 3, 90, 90)           # equal: a full circle
    msp.add_blockref("Колодец", (12.5, 3.25, 7), dxfattribs={"rotation": 30})
    msp.add_blockref("Колодец", (-4, 8), dxfattribs={"rotation": 200})
    msp.add_text("Улица Мира", dxfattribs={"insert": (10, 20), "rotation": 90})
    msp.add_text("Дом №5 «А»", dxfattribs={"insert": (-30.5, 44.25), "rotation": 17.5})

    pll, pnt, txt = [], [], []
    geometry = {"polylines": [], "arcs": [], "inserts": [], "texts": []}
    for k, e in enumerate(msp):
        comma = k % 2 == 1  # every other entity with the other separator
        kind = e.dxftype()
        if kind == "LWPOLYLINE":
            pts = [(p[0], p[1]) for p in e.get_points("xy")]
            pll += ["LWPolyLine", " %d " % len(pts)] + [point_line(p, comma, 1.5) for p in pts]
            geometry["polylines"].append(pts)
        elif kind == "ARC":
            c = e.dxf.center
            pll += ["Arc", point_line(c, comma), number(e.dxf.radius, comma),
                    number(math.radians(e.dxf.start_angle), comma), number(math.radians(e.dxf.end_angle), comma)]
            geometry["arcs"].append({"center": [c.x, c.y], "radius": e.dxf.radius,
                                     "start": list(e.start_point)[:2], "end": list(e.end_point)[:2],
                                     "start_angle": e.dxf.start_angle, "end_angle": e.dxf.end_angle})
        elif kind == "INSERT":
            p = e.dxf.insert
            pnt += ["BlockRef", e.dxf.name, number(math.radians(e.dxf.rotation), comma), point_line(p, comma, p.z)]
            geometry["inserts"].append({"insert": [p.x, p.y], "rotation": e.dxf.rotation})
        elif kind == "TEXT":
            p = e.dxf.insert
            txt += ["Text", point_line(p, comma), "R" + number(math.radians(e.dxf.rotation), comma),
                    '"' + e.dxf.text + '"']
            geometry["texts"].append({"insert": [p.x, p.y], "rotation": e.dxf.rotation, "text": e.dxf.text})
    write_lines(os.path.join(out, "drawing.pll"), pll)
    write_lines(os.path.join(out, "drawing.pnt"), pnt)
    write_lines(os.path.join(out, "drawing.txt"), txt)
    with open(os.path.join(out, "drawing.json"), "w", encoding="utf-8") as f:
        json.dump(geometry, f, ensure_ascii=False, indent=1)


# The automatic import: the file names it looks for and what their items become.
CURB, DESIGN_LINE, DESIGN_BLOCK, TEXT_LABEL, MANHOLE, GRATING = 8, 19, 20, 21, 27, 28
STEPS = [
    ("LI_Борт ПЧ.pll", "whole", CURB, "Line_Борт ПЧ", {"width": 0.2, "color": [0, 128, 64]}),
    ("LI_Борт Тротуара.pll", "whole", CURB, "Line_Борт Тротуара", {"width": 0.1, "color": [0, 0, 0]}),
    ("LI_Край ПЧ", "pll", DESIGN_LINE, "Line_ПЧ б/б", {"linedef": "Край ПЧ"}),
    ("LI_Край Тротуара", "pll", DESIGN_LINE, "Line_Тротуар б/б", {"linedef": "Край тротуара"}),
    ("LI_Обочина", "pll", DESIGN_LINE, "Line_Обочина", {"linedef": "Обочина"}),
    ("LI_Здания", "pll", DESIGN_LINE, "Line_Здания", {"color": [0, 0, 255]}),
    ("LI_Остановки", "pll", DESIGN_LINE, "Line_Остановки", {"color": [255, 0, 0]}),
    ("L_Прочее", "pll", DESIGN_LINE, "Line_Прочее", {"color": [0, 0, 0]}),
    ("LI_Бровка", "pll", DESIGN_LINE, "Line_Бровка", {"color": [128, 128, 64]}),
    ("LI_Подошва", "pll", DESIGN_LINE, "Line_Подошва", {"color": [128, 128, 64]}),
    ("LI_Забор мет низ", "pll", DESIGN_LINE, "Line_Забор", {"linedef": "Забор мет низ"}),
    ("LI_Забор мет выс", "pll", DESIGN_LINE, "Line_Забор", {"linedef": "Забор мет выс"}),
    ("LI_Забор мет сетка", "pll", DESIGN_LINE, "Line_Забор", {"linedef": "Забор мет сетка"}),
    ("LI_Забор бет выс", "pll", DESIGN_LINE, "Line_Забор", {"linedef": "Забор бет выс"}),
    ("LI_Забор деревянный сплошной", "pll", DESIGN_LINE, "Line_Забор", {"linedef": "Забор деревянный сплошной"}),
    ("LI_Забор штакетник", "pll", DESIGN_LINE, "Line_Забор", {"linedef": "Забор штакетник"}),
    ("LI_Подпорная стенка", "pll", DESIGN_LINE, "Line_Подпорная стенка", {"linedef": "Подпорная стенка"}),
    ("L_Прочее_Штрих", "pll", DESIGN_LINE, "Line_Проч_Штрих", {"linedef": "штриховая"}),
    ("LG_Деревья рядами", "pll", DESIGN_LINE, "Зелень_Деревья рядами", {"linedef": "Деревья рядами"}),
    ("LG_Кусты рядами", "pll", DESIGN_LINE, "Зелень_Кусты рядами", {"linedef": "Кусты рядами"}),
    ("LG_Контур раст", "pll", DESIGN_LINE, "Зелень_Контур раст", {"linedef": "Контур раст"}),
    ("BI_Решетка", "pnt", GRATING, "", {}),
    ("BI_Колодец", "pnt", MANHOLE, "", {}),
    ("BI_Фонарь мет 1", "pnt", DESIGN_BLOCK, "Block_Фонари", {"block": "Фонарь мет 1"}),
    ("BI_Фонарь мет 2", "pnt", DESIGN_BLOCK, "Block_Фонари", {"block": "Фонарь мет 2"}),
    ("BI_Фонарь бет 1", "pnt", DESIGN_BLOCK, "Block_Фонари", {"block": "Фонарь бет 1"}),
    ("BI_Фонарь бет 2", "pnt", DESIGN_BLOCK, "Block_Фонари", {"block": "Фонарь бет 2"}),
    ("BI_Столб мет", "pnt", DESIGN_BLOCK, "Block_Фонари", {"block": "Столб мет"}),
    ("BI_Столб бет", "pnt", DESIGN_BLOCK, "Block_Фонари", {"block": "Столб бет"}),
    ("BI_Столбик ограждения", "pnt", DESIGN_BLOCK, "Block_Ограждения", {"block": "Столбик ограждения"}),
    ("BG_Газон", "pnt", DESIGN_BLOCK, "Зелень_Газон", {"block": "Газон"}),
    ("BG_Лес", "pnt", DESIGN_BLOCK, "Зелень_Лес", {"block": "Лес"}),
    ("BG_Березка", "pnt", DESIGN_BLOCK, "Зелень_Березки", {"block": "Березка"}),
    ("BG_Елка", "pnt", DESIGN_BLOCK, "Зелень_Елки", {"block": "Елка"}),
    ("BG_Древо лиственное треугольное", "pnt", DESIGN_BLOCK, "Зелень_Деревья прочие",
     {"block": "Древо лиственное треугольное"}),
    ("BG_Куст", "pnt", DESIGN_BLOCK, "Зелень_Кусты", {"block": "Куст"}),
    ("BG_Пустырь", "pnt", DESIGN_BLOCK, "Зелень_Пустырь", {"block": "Пустырь"}),
    ("BI_Дор_знак", "pnt", DESIGN_BLOCK, "Block_Знаки", {"block": "Дор.знак"}),
    ("BI_Остановка без пав", "pnt", DESIGN_BLOCK, "Block_Остановки", {"block": "Остановка"}),
    ("BI_Рекл.щит", "pnt", DESIGN_BLOCK, "Block_Щиты", {"block": "Щит рекл."}),
    ("BI_Опора_рекл_щита", "pnt", DESIGN_BLOCK, "Block_Опора рекл.", {"block": "Опора рекл."}),
    ("BI_Эл_щит", "pnt", DESIGN_BLOCK, "Block_Эл.щит", {"block": "Эл.щит"}),
    ("BI_Стрелка", "pnt", DESIGN_BLOCK, "Block_Стрелка", {"block": "Стрелка"}),
    ("BI_Светофор", "pnt", DESIGN_BLOCK, "Block_Светофор", {"block": "Светофор"}),
    ("BM_Фонтан", "pnt", DESIGN_BLOCK, "Block_Фонтан", {"block": "Фонтан"}),
    ("BM_Тел_будка", "pnt", DESIGN_BLOCK, "Block_Тел.будка", {"block": "Тел.будка"}),
    ("T_Названия", "txt", TEXT_LABEL, "Текст_Названия", {"size": 24, "color": [0, 0, 0], "style": 0, "outline": True}),
    ("T_Здания", "txt", TEXT_LABEL, "Текст_Здания", {"size": 16, "color": [0, 0, 255], "style": 0, "outline": False}),
    ("T_Надписи", "txt", TEXT_LABEL, "Текст_прочее", {"size": 16, "color": [255, 0, 255], "style": 2, "outline": False}),
    ("T_Колодцы", "txt", TEXT_LABEL, "Текст_прочее", {"size": 16, "color": [255, 0, 255], "style": 2, "outline": False}),
    ("T_Материал Ц", "txt", TEXT_LABEL, "Текст_Ц", {"size": 14, "color": [0, 0, 0], "style": 2, "outline": False}),
    ("T_Материал А", "txt", TEXT_LABEL, "Текст_А", {"size": 14, "color": [0, 0, 0], "style": 2, "outline": False}),
]


def write_named(out, name, lines, cp1251_name):
    """Writes the file under its name in UTF-8, or as code-page-1251 bytes."""
    raw = name.encode("cp1251") if cp1251_name else name.encode("utf-8")
    path = os.path.join(os.fsencode(out), raw)
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))


def make_autoimport(out, cp1251_names=True, manifest_file=True):
    manifest = []
    for k, (name, files, code, group, values) in enumerate(STEPS):
        # Each step's items lie apart from the others', 100 m along x per step.
        x0 = 100.0 * k
        cp1251_name = cp1251_names and k % 3 == 1
        if files in ("whole", "pll"):
            file = name if files == "whole" else name + ".pll"
            if code == CURB and k == 0:
                # Two polylines whose ends lie 4 cm apart: they join into one line.
                lines = ["LWPolyLine", "2", point_line((x0, 0), False), point_line((x0 + 10, 0), False),
                         "LWPolyLine", "2", point_line((x0 + 10.04, 0), True), point_line((x0 + 20, 5), True)]
                items = 1
            else:
                lines = ["LWPolyLine", "2", point_line((x0, 0), False), point_line((x0 + 10, 0), False),
                         "Arc", point_line((x0 + 50, 0), True), "5", "0", "1,5"]
                items = 2
        elif files == "pnt":
            # The first file and the one with the suffix _3.
            file = name + ".pnt"
            block = ["BlockRef", "B", "0,5", point_line((x0, 1), True)]
            write_named(out, name + "_3.pnt", block, cp1251_names and not cp1251_name)
            manifest.append({"file": name + "_3.pnt", "type": code, "group": group, "values": values, "items": 1,
                             "x0": x0})
            lines = block + ["BlockRef", "B", "0", point_line((x0 + 5, 1), False)]
            items = 2
        else:
            file = name + ".txt"
            lines = ["Text", point_line((x0, 2), False), "R0", '"' + name + '"']
            items = 1
        write_named(out, file, lines, cp1251_name)
        manifest.append({"file": file, "type": code, "group": group, "values": values, "items": items, "x0": x0})
    if manifest_file:
        with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
            json.dump(manifest, f, ensure_ascii=False, indent=1)


def make_examples(out):
    folder = os.path.join(out, "CadTextExport")
    os.makedirs(folder, exist_ok=True)
    make_autoimport(folder, cp1251_names=False, manifest_file=False)
    template("R2000", "cp1251").saveas(os.path.join(out, "CadTemplate.dxf"))


def readback(path):
    doc, auditor = ezdxf.recover.readfile(path)
    entities = []
    for e in doc.modelspace():
        item = {"type": e.dxftype(), "layer": e.dxf.layer, "handle": e.dxf.handle,
                "owner": e.dxf.owner}
        if e.dxftype() == "LWPOLYLINE":
            item["points"] = [[p[0], p[1]] for p in e.get_points("xy")]
            item["flags"] = e.dxf.flags
        elif e.dxftype() == "INSERT":
            item["name"] = e.dxf.name
            item["insert"] = list(e.dxf.insert)
            item["rotation"] = e.dxf.rotation
            item["scale"] = [e.dxf.xscale, e.dxf.yscale, e.dxf.zscale]
        entities.append(item)
    audit = doc.audit()
    json.dump({"entities": entities, "handseed": doc.header["$HANDSEED"],
               "recover_errors": len(auditor.errors), "audit_errors": len(audit.errors),
               "audit_fixes": len(audit.fixes),
               "modelspace": doc.block_records.get("*Model_Space").dxf.handle},
              sys.stdout, ensure_ascii=False)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("templates", "drawing", "autoimport", "readback", "examples"):
        sys.stderr.write(__doc__)
        return 2
    what, where = sys.argv[1], sys.argv[2]
    if what == "readback":
        readback(where)
        return 0
    os.makedirs(where, exist_ok=True)
    {"templates": make_templates, "drawing": make_drawing, "autoimport": make_autoimport,
     "examples": make_examples}[what](where)
    return 0


if __name__ == "__main__":
    sys.exit(main())
