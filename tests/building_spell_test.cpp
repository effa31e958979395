/*
 * Exercises the spell type menu and the spell-building screen that follows it. On the type menu,
 * keys 1 to 7 write a code, a name and a base cost into State::spell_draft, and key 8 returns to
 * Main. The build screen asks for a power with a ceiling for each type. It adds a tier surcharge
 * and one random surcharge to the base cost, then asks for a name until a lower-case y confirms
 * it. Finally it stores the draft in the spell_slots position the player chooses, refusing
 * positions that are taken. Every step reads scripted keys and forced rolls from the headless
 * backend.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace tq {
namespace {

using test::Session;

// Picks a type as the spell type screen would leave it.
void choose_type(State& s, std::string code, std::string name, float base_cost) {
  // Fills the three draft fields that the build screen copies into a slot, so a test can start at
  // BuildSpell without going through the menu.
  s.spell_draft.type_code = std::move(code);
  s.spell_draft.type_name = std::move(name);
  s.spell_draft.base_cost = base_cost;
}

// The whole road of building a spell: power, name confirmed, position 1.
void type_spell(Session& t, const std::string& power, const std::string& name = "zap") {
  // The power and the name each end with Enter, the y confirmation ends with Enter, and the
  // position is a single key with no Enter.
  t.backend.type(power + "\r" + name + "\ry\r1");
}

// ---- spell type screen -------------------------------------------------------

TEST(SpellTypeScreen, ShowsSixteenEqualsBeforeAnyChoiceAndTheTypeAfterIt) {
  Session t;
  t.backend.type("1");
  // The step ends after the choosing key and returns SpellType for a redraw.
  EXPECT_EQ(t.step(Screen::SpellType), Screen::SpellType);
  // The page was drawn before the key was read, so row 9 still shows sixteen equals signs.
  EXPECT_EQ(t.screen().substr(0, t.screen().find("\n\n")),
            "====choose type=============\n"
            "1 - healing\n"
            "2 - reviving\n"
            "3 - attacking\n"
            "4 - poisoning\n"
            "5 - absorbing\n"
            "6 - put to sleep\n"
            "7 - confusing\n"
            "================\n"
            "----------------------------\n"
            "8 - back to main screen");
  EXPECT_EQ(t.s().spell_draft.type_code, "hea");
  EXPECT_EQ(t.s().spell_draft.type_name, "healing");
  EXPECT_EQ(t.s().spell_draft.base_cost, 10);

  t.backend.type("8");
  EXPECT_EQ(t.step(Screen::SpellType), Screen::Main);
  // The menu was redrawn before 8 was read, so row 9 now frames the chosen type name.
  EXPECT_EQ(t.row(9), "===healing=============");
}

TEST(SpellTypeScreen, EveryKeySetsItsRowAndOtherKeysAreIgnored) {
  struct Case {
    const char* key;
    const char* code;
    const char* name;
    float base_cost;
  };
  const Case cases[] = {
      {"1", "hea", "healing", 10},   {"2", "rev", "reviving", 75},     {"3", "att", "attacking", 25},
      {"4", "poi", "poisoning", 35}, {"5", "abs", "absorbing", 35},    {"6", "sle", "put to sleep", 25},
      {"7", "con", "confusing", 50},
  };
  for (const Case& c : cases) {
    Session t;
    // Keys it does not test (upper case, 9, 0, space) leave the screen as it is.
    t.backend.type(std::string("Ax90 ") + c.key);
    EXPECT_EQ(t.step(Screen::SpellType), Screen::SpellType) << c.key;
    EXPECT_EQ(t.s().spell_draft.type_code, c.code);
    EXPECT_EQ(t.s().spell_draft.type_name, c.name);
    EXPECT_EQ(t.s().spell_draft.base_cost, c.base_cost);
    // State::key keeps the last key that was read.
    EXPECT_EQ(t.s().key, c.key);
  }
}

TEST(SpellTypeScreen, KeepsTheChoiceUntilAnotherIsMade) {
  Session t;
  t.backend.type("47");
  // run keeps stepping until it would wait for a key that was never typed, so the last choice, 7,
  // wins.
  t.run(Screen::SpellType);
  EXPECT_EQ(t.s().spell_draft.type_code, "con");
  EXPECT_EQ(t.row(9), "===confusing=============");
}

// ---- building a spell: power and cost ----------------------------------------

struct PowerCase {
  const char* code;
  float base_cost;
  const char* power;
  float surcharge;
};

// A tier's surcharge applies only once the power strictly exceeds it: healing at 7000 pays 65 and
// at 7001 pays 70. Healing at 1001 pays 20, so with roll 0 the cost is 10 + 20 = 30. Fractions
// just above a bound count, so sleep at 3.5 pays 5. Empty and negative powers pay nothing.
TEST(BuildSpell, PowerTiersGiveTheSurchargeOfTheLastTierExceeded) {
  const PowerCase cases[] = {
      // healing and attacking share a row
      {"hea", 10, "1", 0},      {"hea", 10, "500", 0},    {"hea", 10, "501", 5},    {"hea", 10, "750", 5},
      {"hea", 10, "751", 10},   {"hea", 10, "1001", 20},  {"hea", 10, "1501", 40},  {"hea", 10, "2501", 50},
      {"hea", 10, "4001", 60},  {"hea", 10, "5001", 65},  {"hea", 10, "7000", 65},  {"hea", 10, "7001", 70},
      {"hea", 10, "10000", 70}, {"att", 25, "500", 0},    {"att", 25, "10000", 70},
      // reviving
      {"rev", 75, "100", 0},    {"rev", 75, "101", 5},    {"rev", 75, "301", 25},   {"rev", 75, "501", 35},
      {"rev", 75, "700", 35},   {"rev", 75, "701", 50},   {"rev", 75, "1000", 50},
      // poisoning
      {"poi", 35, "80", 0},     {"poi", 35, "81", 5},     {"poi", 35, "111", 15},   {"poi", 35, "171", 20},
      {"poi", 35, "301", 35},   {"poi", 35, "500", 35},
      // absorbing
      {"abs", 35, "80", 0},     {"abs", 35, "81", 5},     {"abs", 35, "111", 15},   {"abs", 35, "171", 20},
      {"abs", 35, "301", 35},   {"abs", 35, "650", 35},   {"abs", 35, "700", 40},   {"abs", 35, "800", 40},
      // sleep and confusion share a row
      {"sle", 25, "3", 0},      {"sle", 25, "4", 5},      {"sle", 25, "8", 10},     {"sle", 25, "10", 15},
      {"sle", 25, "14", 25},    {"sle", 25, "17", 25},    {"sle", 25, "18", 35},    {"sle", 25, "22", 35},
      {"con", 50, "3", 0},      {"con", 50, "22", 35},
      // the lower figure of the prompt is not tested
      {"hea", 10, "", 0},       {"hea", 10, "-5", 0},     {"sle", 25, "3.5", 5},    {"abs", 35, "80.5", 5},
  };
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.power);
    Session t;
    choose_type(t.s(), c.code, "some type", c.base_cost);
    // Roll 0 adds no random surcharge, so the cost is the base plus the tier surcharge alone.
    t.backend.force_rolls({0});
    type_spell(t, c.power);
    EXPECT_EQ(t.step(Screen::BuildSpell), Screen::Main);
    const SpellDraft& d = t.s().spell_draft;
    EXPECT_EQ(d.power_surcharge, c.surcharge);
    EXPECT_EQ(d.mp_cost, c.base_cost + c.surcharge);
    // Position key 1 stores into slot 0, copying the cost and power from the draft.
    EXPECT_EQ(t.s().spell_slots[0].mp_cost, c.base_cost + c.surcharge);
    EXPECT_EQ(t.s().spell_slots[0].power, d.power);
  }
}

TEST(BuildSpell, FractionalAndNegativePowersAreStoredAsTyped) {
  for (const char* power : {"2.5", "-5", ""}) {
    Session t;
    choose_type(t.s(), "att", "attacking", 25);
    t.backend.force_rolls({0});
    type_spell(t, power);
    t.step(Screen::BuildSpell);
    // An empty entry is stored as 0.
    const float expected = std::string(power).empty() ? 0.0f : std::stof(power);
    EXPECT_EQ(t.s().spell_slots[0].power, expected) << power;
  }
}

TEST(BuildSpell, EachTypeAsksItsOwnPrompt) {
  struct Case {
    const char* code;
    const char* prompt;
  };
  const Case cases[] = {
      {"hea", "enter power level (1 - 10000)"}, {"att", "enter power level (1 - 10000)"},
      {"rev", "enter powel level (1 - 1000)"},  {"poi", "enter power level (1 - 500)"},
      {"abs", "enter power level (1 - 800)"},   {"sle", "enter power level (1 - 22)"},
      {"con", "enter power level (1 - 22)"},
  };
  for (const Case& c : cases) {
    Session t;
    choose_type(t.s(), c.code, "x", 1);
    // Without Enter the prompt stays open, so row 1 holds the prompt exactly as printed, then a
    // question mark and the typed digits.
    t.backend.type("12");
    t.run(Screen::BuildSpell);  // ends waiting for Enter
    EXPECT_EQ(t.row(1), std::string(c.prompt) + "? 12") << c.code;
    EXPECT_EQ(t.row(2), "");
  }
}

TEST(BuildSpell, RandomSurchargeFollowsTheRoll) {
  // Roll 0 adds 0, rolls 1 and 2 add 5, and roll 3 adds 10, while cost_roll keeps the raw roll.
  const float surcharge[] = {0, 5, 5, 10};
  for (int roll = 0; roll < 4; ++roll) {
    Session t;
    choose_type(t.s(), "att", "attacking", 25);
    t.backend.force_rolls({roll});
    type_spell(t, "1");
    t.step(Screen::BuildSpell);
    const SpellDraft& d = t.s().spell_draft;
    EXPECT_EQ(d.cost_roll, roll);
    EXPECT_EQ(d.random_surcharge, surcharge[roll]);
    EXPECT_EQ(d.mp_cost, 25 + surcharge[roll]);
  }
}

TEST(BuildSpell, PowerAboveTheHighestIsAskedAgainOnAClearedPage) {
  struct Case {
    const char* code;
    float base_cost;
    const char* prompt;
    const char* too_high;
    const char* accepted;
    float cost;  // with a roll of 0
  };
  // With roll 0 the costs are: healing 10 + 70 = 80, poisoning 35 + 35 = 70, sleep 25 + 35 = 60,
  // reviving 75 + 50 = 125. The reviving case shows that 1000.5 is over its ceiling of 1000.
  const Case cases[] = {
      {"hea", 10, "enter power level (1 - 10000)", "10001", "10000", 80},
      {"poi", 35, "enter power level (1 - 500)", "501", "500", 70},
      {"sle", 25, "enter power level (1 - 22)", "23", "22", 60},
      {"rev", 75, "enter powel level (1 - 1000)", "1000.5", "1000", 125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    {
      Session t;
      choose_type(t.s(), c.code, "x", c.base_cost);
      t.backend.type(std::string(c.too_high) + "\r");
      t.run(Screen::BuildSpell);  // ends at the second prompt
      EXPECT_EQ(t.row(1), std::string(c.prompt) + "?");
      EXPECT_EQ(t.row(2), "");
      // The refused value stays in the draft until the next entry replaces it.
      EXPECT_EQ(t.s().spell_draft.power, std::stof(c.too_high));
    }
    Session t;
    choose_type(t.s(), c.code, "x", c.base_cost);
    t.backend.force_rolls({0, 3});  // one roll only, after the accepted power
    type_spell(t, std::string(c.too_high) + "\r" + c.accepted);
    EXPECT_EQ(t.step(Screen::BuildSpell), Screen::Main);
    EXPECT_EQ(t.s().spell_slots[0].power, std::stof(c.accepted));
    EXPECT_EQ(t.s().spell_slots[0].mp_cost, c.cost);
    // cost_roll 0 shows the 3 was never drawn, because the random surcharge is rolled once, after
    // a power is accepted.
    EXPECT_EQ(t.s().spell_draft.cost_roll, 0);
  }
}

TEST(BuildSpell, CostRowHoldsThePrintedNumberAndTheWholeRoadIsOnThePage) {
  Session t;
  choose_type(t.s(), "abs", "absorbing", 35);
  t.backend.force_rolls({3});  // 35 + 0 + 10
  type_spell(t, "5", "drain");
  EXPECT_EQ(t.step(Screen::BuildSpell), Screen::Main);
  // The power prompt is gone, so the page was cleared before the cost row; the list shows all
  // three positions with empty names.
  EXPECT_EQ(t.screen().substr(0, t.screen().find("\n\n")),
            "the magic power cost for this spell is 45 :MP .\n"
            "enter name for spell? drain\n"
            "are you sure you want to name it this (y=yes)? y\n"
            "choose position\n"
            "1 -\n"
            "2 -\n"
            "3 -\n"
            "congrats! spell created!");
  const SpellSlot& slot = t.s().spell_slots[0];
  EXPECT_EQ(slot.name, "drain");
  EXPECT_EQ(slot.type_code, "abs");
  EXPECT_EQ(slot.type_name, "absorbing");
  EXPECT_EQ(slot.power, 5);
  EXPECT_EQ(slot.mp_cost, 45);
  // The type stays chosen for the next spell.
  EXPECT_EQ(t.s().spell_draft.type_code, "abs");
}

// ---- name and confirmation -----------------------------------------------------

TEST(BuildSpell, OnlyALowerCaseYConfirmsTheNameAndTheCostStays) {
  Session t;
  choose_type(t.s(), "hea", "healing", 10);
  t.backend.force_rolls({2, 3, 3, 3});  // a second roll would show as cost_roll 3
  // Power 501 adds 5 and roll 2 adds 5. The names before four are refused by Y and yes, and each
  // retry starts a cleared page with the cost row. Key 2 stores into slot 1.
  t.backend.type("501\rone\rY\rtwo\ryes\rfour\ry\r2");
  EXPECT_EQ(t.step(Screen::BuildSpell), Screen::Main);
  const SpellDraft& d = t.s().spell_draft;
  // cost_roll is still 2, because retrying the name draws no new roll.
  EXPECT_EQ(d.cost_roll, 2);
  EXPECT_EQ(d.mp_cost, 20);  // 10 + 5 + 5
  EXPECT_EQ(d.name, "four");
  EXPECT_EQ(d.name_confirm, "y");
  EXPECT_EQ(t.s().spell_slots[1].name, "four");
  EXPECT_EQ(t.s().spell_slots[1].mp_cost, 20);
  // The page was cleared for the last try: the cost stands on row 1 again.
  EXPECT_EQ(t.row(1), "the magic power cost for this spell is 20 :MP .");
  EXPECT_EQ(t.row(2), "enter name for spell? four");
}

TEST(BuildSpell, ARefusedConfirmationShowsTheCostAgainWithoutANewPowerPrompt) {
  Session t;
  choose_type(t.s(), "hea", "healing", 10);
  t.backend.force_rolls({0});
  t.backend.type("1\rone\rn\r");
  // Here n refuses the name, and run stops at the following name prompt, waiting for input.
  t.run(Screen::BuildSpell);  // ends at the second name prompt
  EXPECT_EQ(t.row(1), "the magic power cost for this spell is 10 :MP .");
  EXPECT_EQ(t.row(2), "enter name for spell?");
  EXPECT_EQ(t.row(3), "");
}

TEST(BuildSpell, AnEmptyNameIsStoredAndItsPositionCountsAsFree) {
  Session t;
  choose_type(t.s(), "att", "attacking", 25);
  // Powers 100 and 200 add no tier surcharge. Roll 0 leaves the first spell at 25, and roll 1 adds
  // 5 to the second, for 30.
  t.backend.force_rolls({0, 1});
  type_spell(t, "100", "");
  EXPECT_EQ(t.step(Screen::BuildSpell), Screen::Main);
  EXPECT_EQ(t.s().spell_slots[0].name, "");
  EXPECT_EQ(t.s().spell_slots[0].power, 100);
  EXPECT_EQ(t.s().spell_slots[0].type_code, "att");

  // The next spell goes into position 1 without a refusal.
  type_spell(t, "200", "bolt");
  EXPECT_EQ(t.step(Screen::BuildSpell), Screen::Main);
  EXPECT_EQ(t.s().spell_slots[0].name, "bolt");
  EXPECT_EQ(t.s().spell_slots[0].power, 200);
  EXPECT_EQ(t.s().spell_slots[0].mp_cost, 30);
  // Row 5 is position 1, after the cost, name, confirmation and heading rows.
  EXPECT_EQ(t.row(5), "1 -");  // the list showed the empty name as a free place
  EXPECT_EQ(t.row(8), "congrats! spell created!");
}

TEST(BuildSpell, QuotedNameKeepsItsComma) {
  Session t;
  choose_type(t.s(), "att", "attacking", 25);
  t.backend.force_rolls({0});
  type_spell(t, "1", "\"fire, ice\"");
  t.step(Screen::BuildSpell);
  // The quotes are removed and the comma inside them is kept.
  EXPECT_EQ(t.s().spell_slots[0].name, "fire, ice");
}

// ---- positions ------------------------------------------------------------------

// A backend that keeps the page as it stands at the start of every timed wait.
struct PagesAtPauses : HeadlessBackend {
  using HeadlessBackend::HeadlessBackend;
  std::vector<std::string> pages;
  // Records the page before every wait whose deadline is zero or more, then waits as the base
  // class does; a negative deadline is passed on without a snapshot.
  void wait(std::int64_t until_ms) override {
    if (until_ms >= 0) pages.push_back(screen());
    HeadlessBackend::wait(until_ms);
  }
};

// Members are built in declaration order: the folder, then the backend rooted in it, then the
// platform over the backend, then the game over the platform. Reordering them would hand each one
// an object not yet built.
struct PausedSession {
  test::TempFolder folder;
  PagesAtPauses backend{folder.path()};
  Platform io{backend};
  Game game{State{}, io};
};

// Sleep at 22 pays 35 and roll 0 adds nothing, for a cost of 60. Key 1 hits a taken slot and
// starts a 3-second pause. Key 3 arrives after that pause has run out and is refused as well. Then
// x is ignored and 2 is free. Each refusal and the final message leave one snapshot.
TEST(BuildSpell, ATakenPositionIsRefusedUntilAFreeOneIsChosen) {
  PausedSession t;
  State& s = t.game.s;
  choose_type(s, "sle", "put to sleep", 25);
  s.spell_slots[0].name = "first";
  s.spell_slots[2].name = "third";
  t.backend.force_rolls({0});
  t.backend.type("22\rnap\ry\r");
  t.backend.type("1");
  t.backend.type("3", 5000);  // after the 3-second pause has run out
  t.backend.type("x2");
  // run_screen drives the game directly, because this backend lives outside Session.
  EXPECT_EQ(run_screen(Screen::BuildSpell, t.game), Screen::Main);

  ASSERT_GE(t.backend.pages.size(), 3u);
  EXPECT_EQ(t.backend.pages[0].substr(0, t.backend.pages[0].find("\n\n")),
            "the magic power cost for this spell is 60 :MP .\n"
            "enter name for spell? nap\n"
            "are you sure you want to name it this (y=yes)? y\n"
            "choose position\n"
            "1 - first\n"
            "2 -\n"
            "3 - third\n"
            "a spell is already in that position choose another");
  // After the pause the list starts again on a cleared page.
  EXPECT_EQ(t.backend.pages[1].substr(0, t.backend.pages[1].find("\n\n")),
            "choose position\n"
            "1 - first\n"
            "2 -\n"
            "3 - third\n"
            "a spell is already in that position choose another");
  EXPECT_EQ(t.backend.pages[2].substr(0, t.backend.pages[2].find("\n\n")),
            "choose position\n"
            "1 - first\n"
            "2 -\n"
            "3 - third\n"
            "congrats! spell created!");
  EXPECT_EQ(s.spell_slots[0].name, "first");
  EXPECT_EQ(s.spell_slots[2].name, "third");
  EXPECT_EQ(s.spell_slots[1].name, "nap");
  EXPECT_EQ(s.spell_slots[1].type_code, "sle");
  EXPECT_EQ(s.spell_slots[1].type_name, "put to sleep");
  EXPECT_EQ(s.spell_slots[1].power, 22);
  EXPECT_EQ(s.spell_slots[1].mp_cost, 60);
}

TEST(BuildSpell, AllPositionsFullRefusesWithoutAsking) {
  Session t;
  choose_type(t.s(), "hea", "healing", 10);
  for (auto& slot : t.s().spell_slots) slot.name = "taken";
  // The refusal is printed below whatever the page already shows, without clearing it.
  t.io.print({"the main screen"});
  const auto start = t.backend.now_ms();
  EXPECT_EQ(t.step(Screen::BuildSpell), Screen::Main);
  EXPECT_EQ(t.row(1), "the main screen");
  EXPECT_EQ(t.row(2), "all spell positions are full can't create a new spell");
  EXPECT_EQ(t.row(3), "");
  // Only the 3-second pause runs, and no prompt is shown.
  EXPECT_EQ(t.backend.now_ms() - start, 3000);
  for (auto& slot : t.s().spell_slots) EXPECT_EQ(slot.name, "taken");
}

TEST(BuildSpell, TheKeyThatEndsTheLastPauseStaysBuffered) {
  Session t;
  choose_type(t.s(), "hea", "healing", 10);
  t.backend.force_rolls({0});
  type_spell(t, "1");
  // The 4 arrives 1000 ms into the closing pause, ends it and is still unread afterwards.
  t.backend.type("4", 1000);
  const auto start = t.backend.now_ms();
  EXPECT_EQ(t.step(Screen::BuildSpell), Screen::Main);
  EXPECT_EQ(t.backend.now_ms() - start, 1000);
  EXPECT_EQ(t.io.read_key(), "4");
}

}  // namespace
}  // namespace tq
