#!/usr/bin/python3
"""Builds the language packs in resources/lang/ (<code>.pak, UTF-8 JSON objects).

    scripts/gen-langpacks.py KEYS_TSV [--out resources/lang]

KEYS_TSV is a tab-separated table with a header line and the columns key, en, other
("lang=text;..."), ...; a line break inside a text is written as the two characters \\n.
en.pak receives every key with an English text plus the texts of ENGLISH_SUPPLEMENT; the
installer's own table (keys "setup.*") is left out. The other packs keep the texts they
already hold and receive the texts of the "other" column for their language. Texts that a
pack does not hold are shown in English at run time.
"""
import argparse
import json
import os
import sys

# Interface languages with their native names (never translated).
LANGUAGES = [
    ("de", "Deutsch"), ("en", "English"), ("es", "Español"), ("fr", "Français"),
    ("hi", "हिन्दी"), ("id", "Bahasa Indonesia"), ("it", "Italiano"), ("pl", "Polski"),
    ("pt", "Português"), ("ru", "Русский"), ("th", "ไทย"), ("tr", "Türkçe"),
    ("uk", "Українська"), ("vi", "Tiếng Việt"), ("ja", "日本語"), ("zh_CN", "简体中文"),
    ("zh_TW", "繁體中文"), ("ko", "한국어"),
]

# English texts for keys the table lists without one.
ENGLISH_SUPPLEMENT = {
    "message.blend_family_darken": "Darken",
    "message.blend_family_lighten": "Lighten",
    "message.blend_family_contrast": "Contrast",
    "message.blend_family_comparative": "Comparative",
    "message.blend_family_component": "Component",
    "message.period": "Period",
    "tts.apply_all_message": "Speech will be generated for all captions.",
}

EXCLUDED_PREFIXES = ("setup.",)


def unescape(text):
    return text.replace("\\n", "\n")


def read_table(path):
    english, others = {}, {}
    with open(path, encoding="utf-8", newline="") as f:
        header = f.readline().rstrip("\n").split("\t")
        col = {name: i for i, name in enumerate(header)}
        for line in f:
            cells = line.rstrip("\n").split("\t")
            key = cells[col["key"]]
            if not key or key.startswith(EXCLUDED_PREFIXES):
                continue
            en = cells[col["en"]] if len(cells) > col["en"] else ""
            if en:
                english[key] = unescape(en)
            other = cells[col["other"]] if len(cells) > col["other"] else ""
            for item in filter(None, other.split(";")):
                lang, _, text = item.partition("=")
                if text:
                    others.setdefault(lang, {})[key] = unescape(text)
    for key, text in ENGLISH_SUPPLEMENT.items():
        english.setdefault(key, text)
    return english, others


def load_pack(path):
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    return {k: v for k, v in data.items() if not k.startswith("@") and isinstance(v, str)}


def write_pack(path, code, native, texts):
    doc = {"@format": 1, "@language": code, "@nativeName": native}
    doc.update(sorted(texts.items()))
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        json.dump(doc, f, ensure_ascii=False, indent=2)
        f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("table")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "resources", "lang"))
    args = parser.parse_args()

    english, others = read_table(args.table)
    os.makedirs(args.out, exist_ok=True)
    for code, native in LANGUAGES:
        path = os.path.join(args.out, code + ".pak")
        if code == "en":
            texts = english
        else:
            texts = load_pack(path)
            texts.update(others.get(code, {}))
            texts = {k: v for k, v in texts.items() if k in english}
        write_pack(path, code, native, texts)
        print(f"{code}.pak: {len(texts)} texts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
