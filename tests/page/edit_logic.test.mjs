// The panel editor's arithmetic: which part of a box a point grabs, moves and
// resizes (proportions kept unless free), snapping to other gauges and the
// grid, nudges, and the undo history.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { History, dragBox, hitBox, nudge, resized, snapMove } from '../../host/serving/page/js/edit_logic.js';

const box = { x: 100, y: 50, width: 200, height: 100 };

test('a point grabs a corner, the middle or nothing', () => {
  for (const [px, py, part] of [
    [100, 50, 'nw'], [305, 48, 'ne'], [95, 155, 'sw'], [300, 150, 'se'],
    [200, 100, 'move'], [101, 100, 'move'], [50, 100, null], [200, 170, null],
  ]) assert.equal(hitBox(box, px, py, 10), part, `${px},${py}`);
});

test('dragging moves, or resizes from the corner with the opposite one fixed', () => {
  const cases = [
    ['move', 10, -5, false, { x: 110, y: 45, width: 200, height: 100 }],
    ['se', 100, 0, false, { x: 100, y: 50, width: 300, height: 150 }],     // proportions kept
    ['se', 100, 0, true, { x: 100, y: 50, width: 300, height: 100 }],      // Shift: free
    ['nw', 100, 50, false, { x: 200, y: 100, width: 100, height: 50 }],    // far corner stays at 300,150
    ['ne', -500, 0, true, { x: 100, y: 50, width: 1, height: 100 }],       // never below one unit
  ];
  for (const [part, dx, dy, free, want] of cases) assert.deepEqual(dragBox(box, part, dx, dy, free), want, part);
});

test('a moved box snaps to another gauge\'s edge or centre, else to the grid', () => {
  const other = { x: 400, y: 0, width: 100, height: 100 };
  const near = snapMove({ x: 197, y: 13, width: 200, height: 100 }, [other], 5, 6);
  assert.deepEqual(near.box, { x: 200, y: 15, width: 200, height: 100 });   // right edge 397 -> 400; y to the grid
  assert.deepEqual(near.guides, [{ x: 400 }]);
  const centre = snapMove({ x: 347, y: 300, width: 10, height: 10 }, [other], 5, 6);
  assert.equal(centre.box.x, 345);   // nothing within reach: the grid
  const middle = snapMove({ x: 443, y: 300, width: 10, height: 10 }, [other], 5, 6);
  assert.equal(middle.box.x, 445);   // centre 448 -> 450
});

test('arrow keys nudge by one unit, ten with Shift, and nothing else moves', () => {
  assert.deepEqual(nudge(box, 'ArrowLeft'), { ...box, x: 99 });
  assert.deepEqual(nudge(box, 'ArrowDown', true), { ...box, y: 60 });
  assert.equal(nudge(box, 'a'), null);
  assert.equal(nudge({ ...box, x: 100000 }, 'ArrowRight').x, 100000);
});

test('a resize writes the width alone while the shape is kept, both when free', () => {
  const gauge = { module: 'a', gauge: 'A', x: 0, y: 0, width: 10, height: 10, width_given: false, height_given: false };
  assert.equal(resized(gauge, { x: 0, y: 0, width: 20, height: 20 }, false).height_given, false);
  assert.equal(resized(gauge, { x: 0, y: 0, width: 20, height: 10 }, true).height_given, true);
  assert.equal(resized(gauge, { x: 0, y: 0, width: 20, height: 20 }, false).width_given, true);
});

test('undo and redo walk the steps; a new step drops the undone ones', () => {
  const history = new History({ n: 0 });
  history.push({ n: 1 });
  history.push({ n: 2 });
  assert.deepEqual(history.undo(), { n: 1 });
  assert.deepEqual(history.undo(), { n: 0 });
  assert.equal(history.canUndo, false);
  assert.deepEqual(history.redo(), { n: 1 });
  history.push({ n: 3 });
  assert.equal(history.canRedo, false);
  assert.deepEqual(history.undo(), { n: 1 });
  const kept = history.current;
  kept.n = 99;  // what the page changes is its own copy
  assert.deepEqual(history.current, { n: 1 });
});
