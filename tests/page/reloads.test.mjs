// What the pages say of a gauge's plug-in reloaded (serve --watch), and which
// reloads are news to a page.
import assert from "node:assert/strict";
import {describe, it} from "node:test";

import {ReloadNews, reloadText} from "../../host/serving/page/js/reloads.js";

const reload = (number, module, ok, time, reason = "") => ({number, module, reload: {ok, time, reason}});

describe("a reload as the pages tell it", () => {
  it("names the module and the time of day, or why it was not reloaded", () => {
    const cases = [
      [reload(1, "Orkelo", true, new Date(2026, 11, 13, 12, 34, 56).getTime()), "Orkelo reloaded 12:34:56"],
      [reload(2, "Belvan", true, new Date(2026, 11, 13, 9, 5, 7, 999).getTime()), "Belvan reloaded 09:05:07"],
      [reload(3, "Belvan", false, 0, "/g/Belvan.so: cut short"), "Belvan not reloaded: /g/Belvan.so: cut short"],
    ];
    for (const [event, text] of cases) assert.equal(reloadText(event), text);
  });

  it("is news only when it came after the page's first look", () => {
    const news = new ReloadNews();
    const old = [reload(4, "Orkelo", true, 0)];
    assert.deepEqual(news.fresh(old), []);
    assert.deepEqual(news.fresh(old), []);
    const later = [...old, reload(9, "Belvan", false, 0, "why")];
    assert.deepEqual(news.fresh(later), [later[1]]);
    assert.deepEqual(news.fresh(later), []);
    // The list keeps each module's last: Orkelo again moves to the end.
    const again = [later[1], reload(12, "Orkelo", true, 0)];
    assert.deepEqual(news.fresh(again), [again[1]]);
    assert.deepEqual(new ReloadNews().fresh(undefined), []);
  });
});
