#!/usr/bin/env python3
"""Writes winapi.txt, the text list that mkwinapi turns into winapi.dat.

Every name and declaration is made up here from a small vocabulary, so the list
is ours to ship. The output is deterministic: run it again and the same list
comes out. A few declarations carry a comment in characters of the ANSI code
page beyond ASCII (accents, the euro sign, typographic quotes and dashes) so the
viewer's code-page conversion sees real work.

Usage: make_winapi_list.py > winapi.txt
"""
import random

COUNT = 1543
TEXT_CAPACITY = 532

PREFIXES = ["Zv", "Tav", "Kel"]
VERBS = ["Open", "Close", "Read", "Write", "Get", "Set", "Query", "Post", "Find", "Lock",
         "Unlock", "Copy", "Move", "Draw", "Fill", "Clear", "Count", "Load", "Save", "Free",
         "Alloc", "Map", "Reset", "Send", "Wait", "Peek", "Mark", "Seal", "Stamp", "Tally"]
NOUNS = ["Ledger", "Barrel", "Lantern", "Harbor", "Spindle", "Quill", "Parcel", "Kettle",
         "Beacon", "Meadow", "Anvil", "Trellis", "Cistern", "Bobbin", "Compass", "Gable",
         "Lattice", "Rivet", "Tinder", "Wicket", "Furrow", "Pulley", "Satchel", "Thimble",
         "Orchard", "Sluice", "Façade", "Bellows", "Caddy", "Dormer"]
LIBS = {"Zv": ["ledger32", "harbor32"], "Tav": ["quill32", "kettle32"],
        "Kel": ["lantern32", "meadow32"]}
PARAMS = ["ByVal hOwner As Long", "ByVal lpBuffer As String", "ByRef nCount As Long",
          "ByVal dwFlags As Long", "ByVal sCaption As String", "ByVal nIndex As Integer",
          "ByRef lpValue As Any", "ByVal hSlot As Long", "ByVal cbSize As Long",
          "ByVal bWait As Boolean", "ByRef rcArea As ZvRect", "ByVal nMode As Long"]
RETURNS = ["Long", "Integer", "Boolean", "String"]
# Comments that exercise the code page: together they use every range of it.
COMMENTS = ["' Größe in € und ¢", "' café crème, naïve copy", "' “quoted” – not — escaped",
            "' ½ step, ¼ turn, ¾ full", "' Œuvre complète", "' Ledger™ ‰ rate",
            "' Ÿ, Š, Ž, š, ž, ƒ", "' «guillemets» ‹single› †‡ • …", "' ‚low‘ „low“ ˆ ˜",
            "' Øre, Åland, Æsir ß"]


def declaration(rng, name, prefix):
    lib = rng.choice(LIBS[prefix])
    params = ", ".join(rng.sample(PARAMS, rng.randint(0, 4)))
    if rng.random() < 0.25:
        text = f'Declare Sub {name} Lib "{lib}" ({params})'
    else:
        text = f'Declare Function {name} Lib "{lib}" ({params}) As {rng.choice(RETURNS)}'
    if rng.random() < 0.08:
        text += " " + rng.choice(COMMENTS)
    return text


def main():
    rng = random.Random(1543)
    names = [(p, p + v + n) for p in PREFIXES for v in VERBS for n in NOUNS]
    chosen = sorted(rng.sample(names, COUNT), key=lambda pn: pn[1].lower())
    print("# The API list of the viewer: one record per line, the function's name, a tab,")
    print("# then its text for the list. Written by make_winapi_list.py; every name is our own.")
    for prefix, name in chosen:
        text = declaration(rng, name, prefix)
        assert len((name + text).encode("cp1252")) <= TEXT_CAPACITY
        print(f"{name}\t{text}")


if __name__ == "__main__":
    main()
