#!/usr/bin/env node
// Writes the bundled English session configuration (data/en/config.json): the tuned lookup
// and training weights and a QWERTY key-proximity map in lower and upper case.
//   node build-en-config.js [--out FILE] [--set KEY=VALUE ...]
// --set overrides one lookup weight (or usageBonus / usageReductionOthers, a ranking or commit
// policy parameter, or a learning setting; enabled=false leaves the ranking off,
// onlyCompleteNumbersAndSymbols=false corrects numbers and symbols as words, and
// commitPolicy=none, decay=none or evidence=none leaves that part out); the tuning scripts use
// it to try weights without editing this file.
'use strict';
const fs = require('fs');
const path = require('path');

// Tuned by measurement on the development misspellings (tools/eval/tune-weights.js, see
// tools/eval/README.md): the budget must exceed one insertion plus one deletion, because the
// search prunes on the diagonal of the distance matrix; it is capped at 3 for latency. A cheaper
// substitution of neighbouring keys lowered accuracy there (spelling, not typing, errors), so it
// costs as much as any substitution; the map stays enabled for hosts that lower it.
// Training: a used word gains 128 and every other entry of its kind loses 1, so that what the
// user types soon outranks what the user stopped using (a choice, not measured).
const lookup = {
  maxCostSum: 3.0,
  costIsEqual: 0.0,
  costIsEqualIgnoringCase: 0.35,
  costInsert: 0.65,
  costInsertStartOfStr: 1.35,
  costDelete: 0.8,
  costDeleteStartOfStr: 1.0,
  costSubstitute: 1.0,
  costSubstituteInProximity: 1.0,
  costSubstituteStartOfStr: 1.45,
  // A swap is charged on top of the substitution at its first place, from the diagonal cell
  // before it: a negative cost makes a swap cheaper than one edit, but also lets a matched
  // letter followed by a "swap" cost less than an insertion (teh scores tether below 1 edit).
  // -0.3 measured best (89.9% top-1; -0.5: 89.5%, 0: 84.2% on the swapped-letter misspellings).
  costTranspose: -0.3,
};
const training = { usageBonus: 128, usageReductionOthers: 1 };

// The noisy-channel ranking (natural-log probabilities; see src/nlp/ranking/ranking_weights.hpp),
// fitted on the development touch slips by tools/eval/tune-ranking.js (see tools/eval/README.md).
const ranking = {
  enabled: true,
  candidateFactor: 2,
  candidateMinimum: 8,
  substituteNeighbour: -3.75,
  substituteOther: -7,
  substituteVowel: -6,
  caseLowered: -1,
  caseRaised: -2,
  insertDoubled: -2.75,
  insertNeighbour: -4.5,
  insertOther: -7.75,
  insertVowel: -6.75,
  deleteLetter: -3.25,
  deleteVowel: -3.75,
  deleteDoubled: -2,
  deleteApostrophe: -0.5,
  transpose: -3,
  completionBase: -1.25,
  completionPerLetter: -0.25,
  backoff: -0.92,
  lmWeight: 0.5,
  typedWordBonus: 1,
  autoCommitPosterior: 0.7,
  // The typed word kept as a choice and what an auto-commit needs besides its posterior
  // (src/nlp/ranking/commit_policy.hpp), chosen on the development data (tools/eval/README.md).
  commitPolicy: { typedWordScore: -20, minErrorLogProbability: -9, maxEdits: 2 },
  // A number or a symbol is completed, never corrected into a word: a digit or a sign comes
  // from the number row or the symbols page, not from a slip on the letters.
  onlyCompleteNumbersAndSymbols: true,
};

// Learning (src/nlp/learning/learning_settings.hpp): learned weights halve every 60 days of
// not being used, and a word known only from training is trusted once it was committed on two
// different days or three times, or when no base word within one edit of it is seen more than
// about once in 500,000 words (see tools/eval/README.md).
const learning = {
  decay: { halfLifeDays: 60 },
  evidence: { trustedUses: 3, trustedDays: 2, nearWordFrequency: 0.000002 },
};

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
      else if (k === 'enabled') ranking.enabled = v === 'true';
      else if (k === 'commitPolicy' && v === 'none') delete ranking.commitPolicy;
      else if (k === 'onlyCompleteNumbersAndSymbols') ranking.onlyCompleteNumbersAndSymbols = v === 'true';
      else if ((k === 'decay' || k === 'evidence') && v === 'none') delete learning[k];
      else if (k in ranking && typeof ranking[k] === 'number') ranking[k] = Number(v);
      else if (ranking.commitPolicy && k in ranking.commitPolicy) ranking.commitPolicy[k] = Number(v);
      else if (learning.decay && k in learning.decay) learning.decay[k] = Number(v);
      else if (learning.evidence && k in learning.evidence) learning.evidence[k] = Number(v);
      else throw new Error(`unknown weight '${k}'`);
    } else throw new Error(`unknown argument '${argv[i]}'`);
  }
  const config = {
    primaryLocale: 'en-US',
    secondaryLocales: [],
    // The image the build compiles from en-base.zyndic (<build>/data/en/, installed beside this
    // file): a session maps it instead of loading the text.
    baseDictionaries: ['en-base.zynimg'],
    // A relative user dictionary path is resolved by the zynkey tool against the user's data
    // folder ($XDG_DATA_HOME/zynkey), base dictionaries against this file's folder.
    userDictionary: 'en-user.zyndic',
    predictionWeights: { lookup, training, ranking },
    keyProximityChecker: { enabled: true, mapping: neighbours() },
    // The dictionary stores the straight apostrophe (don't); phones often type the typographic
    // one (don’t), which then finds and trains the same word.
    normalizeApostrophes: true,
    // A word the user forgot (hidden) is not offered as the next word either.
    hideHiddenNextWords: true,
    learning,
  };
  fs.writeFileSync(out, JSON.stringify(config, null, 2) + '\n');
}

main();
