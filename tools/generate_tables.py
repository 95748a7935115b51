#!/usr/bin/env python3
"""Writes the generated tables of content/tables/: ItemInfo, LevelInfo and the three chest ladders.

The JSON files are the reviewed content; this script only makes the numbers behind them easy to
read and change. Edit the lists and formulas here, run it, and review the diff of the JSON:

    python3 tools/generate_tables.py            # writes content/tables/*.json
    python3 tools/generate_tables.py --check    # fails when the JSON differs from what it would write

SoundInfo.json and LanguageInfo.json are written by hand.

Item resources: every item kind names its 3D model as pathName + prefabName, that is
"Items\\<Category>_<Name>" (for example "Items\\Fruit_Strawberry"). The model of a kind is made to
the nominal extent of its size class (game/tables/ItemSizeClass.h: small 0.8, medium 1.1,
big 1.5, giant 2.0 scene units along its largest dimension), lying at rest with its long axis
along x. Ids are stable: a kind keeps its id and its resource name for good.
"""
import argparse
import json
import math
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLES = ROOT / "content" / "tables"

SMALL, MEDIUM, BIG, GIANT = 1, 2, 3, 4
NOMINAL_EXTENT = {SMALL: 0.8, MEDIUM: 1.1, BIG: 1.5, GIANT: 2.0}
TRAY_EXTENT = 0.95  # how large every item looks in its tray slot
TRAY_LIFT = 0.4     # items rest a little above the slot's floor

# Categories in id order; per size class the kinds in id order. "*" marks an elongated kind, which
# lies diagonally in its slot. Ids 2, 11 and 29 are the tutorial's items.
CATEGORIES = [
    ("Fruit", {
        SMALL: ["Cherry", "Strawberry", "Grape", "Plum"],
        MEDIUM: ["Apple", "Orange", "Peach", "Pear"],
        BIG: ["Banana*", "Mango", "Pineapple"],
        GIANT: ["Watermelon", "Melon", "Durian"],
    }),
    ("Kitchen", {
        SMALL: ["Egg", "Spoon*", "SaltShaker", "Cookie"],
        MEDIUM: ["Mug", "Bowl", "Donut", "Toast"],
        BIG: ["Teapot", "FryingPan*", "Kettle"],
        GIANT: ["StockPot", "LayerCake", "Blender"],
    }),
    ("Toy", {
        SMALL: ["RubberDuck", "Dice", "Yoyo", "SpinningTop"],
        MEDIUM: ["Ball", "ToyCar", "Drum", "TeddyBear"],
        BIG: ["Robot", "ToyTrain*", "Kite"],
        GIANT: ["RockingHorse", "Dollhouse", "ToyCastle"],
    }),
    ("Stationery", {
        SMALL: ["Eraser", "Pencil*", "Crayon*", "Sharpener"],
        MEDIUM: ["GlueBottle", "Stapler", "Scissors*", "InkBottle"],
        BIG: ["Book", "Globe", "DeskLamp"],
        GIANT: ["Backpack", "Typewriter", "Chalkboard"],
    }),
    ("Garden", {
        SMALL: ["Acorn", "Mushroom", "Snail", "Ladybug"],
        MEDIUM: ["FlowerPot", "Cactus", "Tulip", "Gnome"],
        BIG: ["WateringCan", "Birdhouse", "Lantern"],
        GIANT: ["Wheelbarrow", "Beehive", "Pumpkin"],
    }),
]

LEVEL_COUNT = 300

# The play area at the reference screen of 1080 x 1920 pixels (Terrain: spaceTop 300, spaceMiddle
# 500), in square scene units, and the floor a kind of each size class covers where it lies (its
# nominal extent squared). Items that cover much of the floor lie on top of each other, and a player
# can only tap what is on top: the share of the floor a level's items cover is what makes a level
# of many kinds hard to see through, more than the number of kinds itself.
PLAY_AREA = 10.8 * 11.2
COVER = {size: extent * extent for size, extent in NOMINAL_EXTENT.items()}


def items():
    rows = []
    next_id = 1
    for category, kinds in CATEGORIES:
        for size in (SMALL, MEDIUM, BIG, GIANT):
            for name in kinds[size]:
                elongated = name.endswith("*")
                name = name.rstrip("*")
                scale = TRAY_EXTENT / NOMINAL_EXTENT[size] * (0.9 if elongated else 1.0)
                rows.append({
                    "id": next_id,
                    "itemCategory": category,
                    "itemSize": size,
                    "itemName": name,
                    "pathName": "Items\\",
                    "prefabName": f"{category}_{name}",
                    "boxScaleRate": round(scale, 2),
                    "boxPositionX": 0.0,
                    "boxPositionY": TRAY_LIFT,
                    "boxPositionZ": 0.0,
                    "boxAngleX": 0.0,
                    "boxAngleY": 45.0 if elongated else 0.0,
                    "boxAngleZ": 0.0,
                })
                next_id += 1
    return rows


def capacity(category):
    """Kinds per size class that a level of `category` can draw from."""
    cap = {size: 0 for size in (SMALL, MEDIUM, BIG, GIANT)}
    for name, kinds in CATEGORIES:
        if category in ("all", name):
            for size in cap:
                cap[size] += len(kinds[size])
    return cap


def progress(level):
    """How far `level` lies along the ramp: 0 at level 2 (the first composed level), 1 at the last."""
    return (level - 2) / (LEVEL_COUNT - 2)


# The most kinds a level holds: 90 items, about what the play area takes in a pile two to three deep.
MOST_KINDS = 30


def normal_kinds(level):
    """Kinds of a normal level: 3 on levels 2 and 3 (they introduce the Remind and Freeze props), then
    from 4 at level 4 to 30 at the last level: 5 at level 10, 9 at level 50, 14 at level 100 (as
    many as one category holds), 22 at level 200."""
    if level <= 3:
        return 3
    return 3 + round((MOST_KINDS - 3) * progress(level) ** 0.65)


def size_weights(level):
    """The size mix: small and medium first, big from level 4, giant from level 8; from level 50 on
    large kinds grow rarer as levels grow (the cover budget then thins them out further)."""
    if level < 4:
        return {SMALL: 2, MEDIUM: 1, BIG: 0, GIANT: 0}
    if level < 8:
        return {SMALL: 2, MEDIUM: 2, BIG: 1, GIANT: 0}
    if level < 20:
        return {SMALL: 3, MEDIUM: 3, BIG: 2, GIANT: 1}
    if level < 50:
        return {SMALL: 3, MEDIUM: 3, BIG: 3, GIANT: 2}
    return {SMALL: 1, MEDIUM: 3, BIG: 2, GIANT: 1}


def split(kinds, weights, cap):
    """Splits `kinds` over the size classes by weight (largest remainder), within the capacity."""
    counts = {size: 0 for size in weights}
    for _ in range(kinds):
        open_sizes = [s for s in weights if weights[s] > 0 and counts[s] < cap[s]]
        if not open_sizes:
            break
        # The class furthest below its share gets the next kind; ties go to the smaller class.
        total = sum(weights[s] for s in open_sizes)
        placed = sum(counts.values()) + 1
        best = max(open_sizes, key=lambda s: (weights[s] / total * placed - counts[s], -s))
        counts[best] += 1
    return counts


def cover(counts, sizes=(SMALL, MEDIUM, BIG, GIANT)):
    """The floor a level's items of `sizes` cover, in square scene units (three items of each kind)."""
    return 3 * sum(COVER[size] * counts[size] for size in sizes)


def cover_budget(level):
    """The floor a level's items may cover, all told: from 25 % of the play area at level 2 to 110 %
    at the last level. Beyond the whole floor the items lie in a pile, and what lies below shows
    once what covers it is taken: that is the depth of the late levels."""
    return PLAY_AREA * (0.25 + 0.95 * progress(level) ** 0.8)


# Of that, big and giant items may cover at most this share of the play area. A large item lying on
# top hides what is under it until all three of its kind are taken; many of them over one another
# bury the small items the tray waits for, which no tap can reach.
LARGE_COVER_SHARE = 0.45
# At most this many giant kinds in a level (a challenge: one more). Giants are the wide, flat-topped
# kinds (a dollhouse, a castle, a chalkboard): two or three of a kind stacked cover a quarter of the
# floor.
MOST_GIANT_KINDS = 1


def fit_cover(counts, cap, budget, large_budget, most_giants):
    """Swaps large kinds for small ones until the level's items cover no more than `budget`, their
    big and giant items no more than `large_budget`, and no more than `most_giants` giant kinds are
    left: a kind of the class that covers the most floor becomes one of the smaller class that has
    the fewest kinds (ties to the smaller class). The number of kinds stays; only when no kind can
    shrink is one dropped."""
    counts = dict(counts)

    def too_much():
        return (cover(counts) > budget or cover(counts, (BIG, GIANT)) > large_budget
                or counts[GIANT] > most_giants)

    while too_much():
        # The class whose items cover the most floor gives up a kind first.
        if counts[GIANT] > most_giants:
            larger = [GIANT]
        elif cover(counts) > budget:
            larger = sorted((s for s in (GIANT, BIG, MEDIUM) if counts[s] > 0), key=lambda s: -COVER[s] * counts[s])
        else:
            larger = sorted((s for s in (GIANT, BIG) if counts[s] > 0), key=lambda s: -COVER[s] * counts[s])
        moved = False
        for source in larger:
            targets = [s for s in range(SMALL, source) if counts[s] < cap[s]]
            if targets:
                target = min(targets, key=lambda s: (counts[s], s))
                counts[source] -= 1
                counts[target] += 1
                moved = True
                break
        if not moved:
            counts[larger[0] if larger else SMALL] -= 1
    return counts


def level_kind(level):
    if level % 10 == 0:
        return "challenge"  # every tenth level draws from every category, with more kinds
    if level % 5 == 0:
        return "breather"   # a lighter level after four harder ones
    return "normal"


def patterns_for(level, counts):
    """Drop-order patterns: from level 6, every third level drops some kinds in a set order; and once
    the items pile up (from level PILE_LEVEL), every level with a giant kind drops it first, so that
    its flat tops lie under the pile rather than over what the tray waits for."""
    options = []
    if counts[GIANT] >= 1 and counts[BIG] >= 1:
        options.append("1_4,4_3")            # a giant triple first, then a big one
    if counts[GIANT] >= 1:
        options.append("1_4")
    if level >= PILE_LEVEL and counts[GIANT] >= 1:
        return options[:1] if level % 3 else options
    if level < 6 or level % 3 != 0:
        return []
    if counts[SMALL] >= 2:
        options.append("1_1,4_1")            # two small triples at the top of the bag
    if counts[BIG] >= 2:
        options.append("1_3,1_3")            # the second triple pushes the first back by three
    if counts[MEDIUM] >= 1 and counts[SMALL] >= 1:
        options.append("2_2,3_1")            # overlapping: the small triple lands inside the medium one
    if not options:
        return []
    # Some levels offer two patterns to draw from; one lists an empty entry, which counts as none.
    if level % 4 == 0 and len(options) > 1:
        return [options[0], options[1]]
    if level % 7 == 0:
        return ["", options[-1]]
    return [options[level % len(options)]]


# From this level on the items cover more than half the floor and begin to lie on one another.
PILE_LEVEL = 40


# The designed share of a level's time left when the player program (a tap at most every 0.6 s)
# wins it: a normal level's, as points of the ramp between which it runs straight; a breather
# leaves more, a challenge less.
TIME_LEFT_RAMP = [(2, 0.70), (10, 0.64), (30, 0.54), (100, 0.47), (300, 0.40)]
TIME_LEFT_BREATHER = 0.12
TIME_LEFT_CHALLENGE = -0.08


def time_left_target(level):
    kind = level_kind(level)
    for (a, share_a), (b, share_b) in zip(TIME_LEFT_RAMP, TIME_LEFT_RAMP[1:]):
        if a <= level <= b:
            share = share_a + (share_b - share_a) * (level - a) / (b - a)
            break
    if kind == "breather":
        share += TIME_LEFT_BREATHER
    elif kind == "challenge":
        share += TIME_LEFT_CHALLENGE
    return share


# What the player program needs to win a level, in seconds of the countdown: a tap per item at its
# pace and a little for the looks between taps. Over a whole proof run every level took
# 0.5 s + 0.615 s an item to within a second and a half, piles or not (docs/levels.md).
HUMAN_TAP_SECONDS = 0.6
NEED_FIXED = 0.5
NEED_PER_ITEM = 0.015


def seconds_needed(counts):
    return NEED_FIXED + 3 * sum(counts.values()) * (HUMAN_TAP_SECONDS + NEED_PER_ITEM)


def level_row(level, categories):
    kind = level_kind(level)
    kinds = normal_kinds(level)
    # Categories take turns, shifted by one every five levels so that the lighter levels do not
    # always fall on the same category.
    category = categories[(level - 2 + (level - 2) // 5) % len(categories)]
    if kind == "challenge":
        category = "all"
        kinds = min(MOST_KINDS, kinds + 3)
    elif kind == "breather":
        kinds = max(3, kinds - 2)
    cap = capacity(category)
    # More kinds than one category holds: the level draws from every category.
    if kinds > sum(cap.values()):
        category = "all"
        cap = capacity(category)
    giants = MOST_GIANT_KINDS + (1 if kind == "challenge" else 0)
    counts = fit_cover(split(kinds, size_weights(level), cap), cap, cover_budget(level),
                       PLAY_AREA * LARGE_COVER_SHARE, giants)
    seconds = seconds_needed(counts) / (1 - time_left_target(level))
    return {
        "id": level,
        "itemCategory": category,
        "smallItemGroup": counts[SMALL],
        "mediumItemGroup": counts[MEDIUM],
        "bigItemGroup": counts[BIG],
        "giantItemGroup": counts[GIANT],
        "itemSequence": patterns_for(level, counts),
        "levelTime": float(max(10, round(seconds))),
    }


# A level holds when the player program wins it with at least this share of its time left. A level
# with less time than this per item could not hold even when every tap were right.
TIME_LEFT_SHARE = 0.2


def kinds_of(row):
    """A level row's kinds per size class."""
    return {SMALL: row["smallItemGroup"], MEDIUM: row["mediumItemGroup"],
            BIG: row["bigItemGroup"], GIANT: row["giantItemGroup"]}


def check_ramp(rows):
    """The ramp's own rules, beyond what the pack's table check knows: every composed level keeps
    within its cover budgets, leaves a human time to spare, and does not fall behind the level
    five before it in kinds unless one of the two is a breather or a challenge."""
    problems = []
    by_id = {row["id"]: row for row in rows}
    for row in rows[1:]:
        level = row["id"]
        counts = kinds_of(row)
        ids = 3 * sum(counts.values())
        if cover(counts) > cover_budget(level) + 1e-9:
            problems.append(f"level {level}: its items cover {cover(counts):.1f}, above the budget "
                            f"{cover_budget(level):.1f}")
        if cover(counts, (BIG, GIANT)) > PLAY_AREA * LARGE_COVER_SHARE + 1e-9:
            problems.append(f"level {level}: its big and giant items cover {cover(counts, (BIG, GIANT)):.1f}, "
                            f"above {PLAY_AREA * LARGE_COVER_SHARE:.1f}")
        if row["levelTime"] * (1 - TIME_LEFT_SHARE) < ids * HUMAN_TAP_SECONDS:
            problems.append(f"level {level}: {row['levelTime']} s is too short for {ids} items at a human pace")
        before = by_id.get(level - 5)
        if before and before["id"] > 1 and level_kind(level) == level_kind(before["id"]) == "normal":
            if 3 * sum(kinds_of(before).values()) > ids:
                problems.append(f"level {level}: fewer kinds than level {level - 5}")
    if problems:
        raise SystemExit("generate_tables: the level ramp is broken:\n  " + "\n  ".join(problems))


def levels():
    categories = [name for name, _ in CATEGORIES]
    rows = [{
        # The tutorial: its items are placed by hand (2, 2, 2, 11, 29, 11, 11, 29, 29); the
        # record still composes, for tools.
        "id": 1, "itemCategory": "all", "smallItemGroup": 2, "mediumItemGroup": 0, "bigItemGroup": 1,
        "giantItemGroup": 0, "itemSequence": [], "levelTime": 120.0,
    }]
    rows += [level_row(level, categories) for level in range(2, LEVEL_COUNT + 1)]
    check_ramp(rows)
    return rows


def level_boxes():
    """A level chest every five levels up to the last; the rewards take turns so that chests of
    one, two and three rewards all occur. Prop rewards grow up to 4 Remind and 3 Freeze (the
    chest at level 120) and then stay, so that late chests do not flood the player with props;
    coins keep growing."""
    # Which rewards a chest holds, in turn: all three, Remind and coins, coins only, Freeze and coins.
    mixes = [(True, True), (True, False), (False, False), (False, True)]
    rows = []
    for i, unlock in enumerate(range(5, LEVEL_COUNT + 1, 5), start=1):
        remind, freeze = mixes[i % len(mixes)]
        rows.append({
            "id": i, "unlockLevel": unlock,
            "remindCount": min(1 + i // 8, 4) if remind else 0,
            "freezeCount": min(1 + i // 10, 3) if freeze else 0,
            "coinCount": 50 + 10 * i,
        })
    return rows


def most_stars(levels):
    """The most stars the levels can earn: one per triple, and for the time left at most one per
    started 20 s of the level's time, ten at most. The tutorial has no timer."""
    stars = 0
    for row in levels:
        triples = sum(kinds_of(row).values())
        bonus = 0 if row["id"] == 1 else min(10, math.ceil(row["levelTime"] / 20))
        stars += triples + bonus
    return stars


def ladder_length(price, stars, at_least):
    """How many chests of the prices `price(1)`, `price(2)`, ... it takes to spend `stars`; never
    fewer than `at_least` (chests once shipped stay)."""
    count, spent = 0, 0
    while spent < stars:
        count += 1
        spent += price(count)
    return max(count, at_least)


def star_price(i):
    return min(15 + 5 * (i - 1), 60)


def collection_price(i):
    return min(30 + 15 * (i - 1), 150)


def star_boxes(stars):
    """Star chests: the price grows from 15 stars by 5 up to 60, then stays; enough chests for
    every star the whole level range can earn."""
    rows = []
    for i in range(1, ladder_length(star_price, stars, 50) + 1):
        rows.append({
            "id": i, "unlockStar": star_price(i),
            "remindCount": 1 if i % 2 == 1 else 0,
            "freezeCount": 1 if i % 3 == 0 else 0,
            "coinCount": 20 + 2 * i,
        })
    return rows


def collection_boxes(stars):
    """Collection chests: collected stars from 30 by 15 up to 150, then steady; enough chests
    for every star the whole level range can earn."""
    rows = []
    for i in range(1, ladder_length(collection_price, stars, 40) + 1):
        rows.append({
            "id": i, "collectionCount": collection_price(i),
            "remindCount": 1 + i // 10,
            "freezeCount": 1 if i % 2 == 0 else 0,
            "coinCount": 80 + 10 * i,
        })
    return rows


def dump(rows):
    """One record per line, keys in field order: small diffs, easy review."""
    lines = [json.dumps(row, ensure_ascii=False, separators=(", ", ": ")) for row in rows]
    return '{"data": [\n' + ",\n".join(lines) + "\n]}\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="only compare with the files")
    args = parser.parse_args()
    level_rows = levels()
    stars = most_stars(level_rows)
    outputs = {
        "ItemInfo.json": dump(items()),
        "LevelInfo.json": dump(level_rows),
        "LevelBoxInfo.json": dump(level_boxes()),
        "StarBoxInfo.json": dump(star_boxes(stars)),
        "CollectionBoxInfo.json": dump(collection_boxes(stars)),
    }
    stale = []
    for name, text in outputs.items():
        path = TABLES / name
        if args.check:
            if not path.exists() or path.read_text(encoding="utf-8") != text:
                stale.append(name)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
    if stale:
        print("generate_tables: out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
