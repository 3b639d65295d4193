// What waits for the avatar page: merged and bounded, and never leaving the page holding a key that
// is up.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "input/input_batch.hpp"

namespace vellora::input {
namespace {

// Every helper stamps ts 1 unless told otherwise, so the wire strings differ only in the fields
// under test.
InputEvent key(const char* code, bool down) { return KeyEvent{code, down, 1}; }
InputEvent button(const char* name, bool down) { return MouseButtonEvent{name, down, 1}; }
InputEvent pad(const char* name, bool down) { return GamepadButtonEvent{name, down, 1}; }
InputEvent motion(double u, double v, std::int32_t dx, std::int32_t dy, std::uint64_t ts = 1) {
  return MouseMotionEvent{u, v, dx, dy, ts};
}
// Only lx varies; the other stick values stay 0.
InputEvent sticks(float lx, std::uint64_t ts) { return GamepadAxesEvent{lx, 0, 0, 0, ts}; }

// Records are compared by their JSON form, which also checks field order and number formatting.
std::vector<std::string> wire(const std::vector<InputEvent>& records) {
  std::vector<std::string> lines;
  for (const auto& record : records) lines.push_back(to_json(record));
  return lines;
}

TEST(InputBatch, MergesAndDrops) {
  struct Case {
    const char* label;
    std::size_t capacity;
    std::vector<InputEvent> added;
    std::vector<InputEvent> waiting;
  };
  // Each case fills a new batch of the given capacity and takes it whole. For the first case, dx
  // is 1 + 3 = 4 and dy is 2 - 4 = -2. The merged motion keeps the first motion's place, before
  // KeyA, but carries the newest position and ts 6. In the saturation case, 2147483000 +
  // 2147483000 stops at 2147483647.
  const std::vector<Case> cases = {
      {"motion: one record, counts summed, newest place and time", 64,
       {motion(0.1, 0.1, 1, 2, 5), key("KeyA", true), motion(0.2, 0.3, 3, -4, 6)},
       {motion(0.2, 0.3, 4, -2, 6), key("KeyA", true)}},
      {"motion counts saturate", 64,
       {motion(0.5, 0.5, 2147483000, 0), motion(0.5, 0.5, 2147483000, 0)},
       {motion(0.5, 0.5, 2147483647, 0)}},
      {"sticks: the newest position", 64, {sticks(0.5F, 1), pad("south", true), sticks(-1.0F, 2)},
       {sticks(-1.0F, 2), pad("south", true)}},
      {"a release repeating the waiting one says nothing new", 64,
       {key("KeyA", false), key("KeyA", false), button("left", true), button("left", true)},
       {key("KeyA", false), button("left", true)}},
      {"taps of one key stay while there is room", 64,
       {key("KeyA", true), key("KeyA", false), key("KeyA", true), key("KeyA", false)},
       {key("KeyA", true), key("KeyA", false), key("KeyA", true), key("KeyA", false)}},
      {"withheld keys each count", 64,
       {key("", true), key("", true), key("", false), key("", false)},
       {key("", true), key("", true), key("", false), key("", false)}},
      {"past the capacity the oldest tap goes whole", 4,
       {key("KeyA", true), key("KeyA", false), button("left", true), button("left", false), key("KeyB", true)},
       {button("left", true), button("left", false), key("KeyB", true)}},
      {"a press without its release stays, and so does a release of an earlier press", 2,
       {key("KeyA", false), key("KeyB", true), key("KeyC", true), pad("north", true)},
       {key("KeyA", false), key("KeyB", true), key("KeyC", true), pad("north", true)}},
      {"a reset takes the place of what waits before it", 64,
       {key("KeyA", true), motion(0.1, 0.1, 1, 1), ResetEvent{7}, key("KeyB", true)},
       {ResetEvent{7}, key("KeyB", true)}},
      {"the same name on a key, a button and a pad button are three things", 64,
       {key("x", true), button("x", true), pad("x", true)},
       {key("x", true), button("x", true), pad("x", true)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    InputBatch batch(c.capacity);
    for (const auto& record : c.added) batch.add(record);
    EXPECT_EQ(wire(batch.take()), wire(c.waiting));
    // take leaves the batch empty, so a second take would send nothing.
    EXPECT_TRUE(batch.empty());
  }
}

// Random presses and releases of a few keys, buttons and withheld keys, with motion between, taken
// by a page at random moments: what waits stays bounded, and once everything is taken the page
// holds exactly what is held.
TEST(InputBatch, StaysSmallAndThePageEndsHoldingWhatIsHeld) {
  struct Thing {
    char kind;
    const char* name;
  };
  // The two entries with an empty name are withheld keys; the page counts them together under
  // "k:".
  const std::vector<Thing> things = {{'k', "KeyA"}, {'k', "KeyB"}, {'k', ""}, {'k', ""}, {'b', "left"}, {'g', "south"}};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    InputBatch batch(8);
    std::vector<bool> held(things.size(), false);
    std::map<std::string, int> on_page;  // "k:KeyA" -> presses not yet released, as the page counts
    std::size_t largest = 0;
    auto page_takes = [&] {
      for (const auto& record : batch.take()) {
        std::string id;
        bool down = false;
        if (const auto* k = std::get_if<KeyEvent>(&record)) id = "k:" + k->code, down = k->down;
        else if (const auto* b = std::get_if<MouseButtonEvent>(&record)) id = "b:" + b->button, down = b->down;
        else if (const auto* g = std::get_if<GamepadButtonEvent>(&record)) id = "g:" + g->name, down = g->down;
        else continue;
        int& count = on_page[id];
        // Withheld keys are counted, so two presses need two releases. Any other name is simply
        // down or up.
        if (id == "k:") count = down ? count + 1 : std::max(0, count - 1);  // the page queues withheld keys
        else count = down ? 1 : 0;
      }
    };
    for (int step = 0; step < 5000; ++step) {
      // There are six things plus two extra picks: one adds motion, the other may let the page
      // take.
      const auto pick = random() % (things.size() + 2);
      if (pick == things.size()) {
        batch.add(motion(0.5, 0.5, 1, 1));
      } else if (pick == things.size() + 1) {
        // The page takes on only one in four of these picks, so the batch often fills past its
        // capacity of 8.
        if (random() % 4 == 0) page_takes();
      } else {
        held[pick] = !held[pick];  // the capture never repeats a state: auto-repeat is filtered before
        const Thing& thing = things[pick];
        if (thing.kind == 'k') batch.add(KeyEvent{thing.name, held[pick], 1});
        if (thing.kind == 'b') batch.add(MouseButtonEvent{thing.name, held[pick], 1});
        if (thing.kind == 'g') batch.add(GamepadButtonEvent{thing.name, held[pick], 1});
      }
      largest = std::max(largest, batch.size());
    }
    // A final take drains everything, so the page's counts can be compared with the true held
    // state.
    page_takes();
    // The capacity, or else at most a release and a press of each thing and one motion record.
    EXPECT_LE(largest, 2 * things.size() + 1);
    std::map<std::string, int> expected;
    for (std::size_t i = 0; i < things.size(); ++i) {
      // The two withheld keys share "k:", so its expected count can be 0, 1 or 2.
      expected[std::string(1, things[i].kind) + ":" + things[i].name] += held[i] ? 1 : 0;
    }
    for (const auto& [id, count] : expected) EXPECT_EQ(on_page[id], count) << id;
  }
}

TEST(InputBatch, PayloadIsOneObjectOrAnArray) {
  // A single record is sent as a bare object; two or more are sent as a JSON array in order.
  EXPECT_EQ(input_payload({key("KeyA", true)}), R"({"t":"k","code":"KeyA","down":true,"ts":1})");
  EXPECT_EQ(input_payload({key("KeyA", true), key("KeyA", false)}),
            R"([{"t":"k","code":"KeyA","down":true,"ts":1},{"t":"k","code":"KeyA","down":false,"ts":1}])");
}

}  // namespace
}  // namespace vellora::input
