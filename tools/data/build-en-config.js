#!/usr/bin/env node
// Writes the bundled English session configuration (data/en/config.json): the tuned lookup
// and training weights and a QWERTY key-proximity map in lower and upper case.
//   node build-en-config.js [--out FILE] [--set KEY=VALUE ...]
// --set overrides one lookup weight (or usageBonus / usageReductionOthers); the tuning script
// uses it to try weights without editing this file.
'use strict';
const fs = require('fs');
const path = require('path');

// Tuned on the development misspellings and running text (see tools/eval/compare.sh).
const lookup = {
  maxCostSum: 2.0,
  costIsEqual: 0.0,
  costIsEqualIgnoringCase: 0.25,
  costInsert: 1.0,
  costInsertStartOfStr: 1.4,
  costDelete: 1.0,
  costDeleteStartOfStr: 1.4,
  costSubstitute: 1.0,
  costSubstituteInProximity: 0.7,
  costSubstituteStartOfStr: 1.4,
  costTranspose: -0.3,
};
const training = { usageBonus: 128, usageReductionOthers: 1 };

// Rows of the QWERTY layout; each row is shifted half a key right of the one above it, so
// key i of a row touches keys i and i+1 of the row above and i-1 and i of the row below.
const rows = ['qwertyuiop', 'asdfghjkl', 'zxcvbnm'];
function neighbours() {
  const map = {};
  rows.forEach((row, r) => {
    [...row].forEach((key, i) => {
      const near = [];
      if (i > 0) near.push(row[i - 1]);
      if (i + 1 < row.length) near.push(row[i + 1]);
      if (r > 0) for (const j of [i, i + 1]) if (j < rows[r - 1].length) near.push(rows[r - 1][j]);
      if (r + 1 < rows.length) for (const j of [i - 1, i]) if (j >= 0 && j < rows[r + 1].length) near.push(rows[r + 1][j]);
      map[key] = near;
      map[key.toUpperCase()] = near.map((k) => k.toUpperCase());
    });
  });
  const sorted = {};
  for (const k of Object.keys(map).sort()) sorted[k] = map[k];
  return sorted;
}

function main() {
  let out = path.join(__dirname, '..', '..', 'data', 'en', 'config.json');
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--out') out = argv[++i];
    else if (argv[i] === '--set') {
      const [k, v] = argv[++i].split('=');
      if (k in lookup) lookup[k] = Number(v);
      else if (k in training) training[k] = Number(v);
      else throw new Error(`unknown weight '${k}'`);
    } else throw new Error(`unknown argument '${argv[i]}'`);
  }
  const config = {
    primaryLocale: 'en-US',
    secondaryLocales: [],
    baseDictionaries: ['en-base.zyndic'],
    // A relative user dictionary path is resolved by the zynkey tool against the user's data
    // folder ($XDG_DATA_HOME/zynkey), base dictionaries against this file's folder.
    userDictionary: 'en-user.zyndic',
    predictionWeights: { lookup, training },
    keyProximityChecker: { enabled: true, mapping: neighbours() },
  };
  fs.writeFileSync(out, JSON.stringify(config, null, 2) + '\n');
}

main();
