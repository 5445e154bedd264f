#!/usr/bin/env node
// Tunes the lookup weights of the bundled configuration by measurement: a random local search
// that, each round, tries JOBS perturbations of the best weights so far (one to three weights
// moved by a step) with `zynkey eval misspellings` on the development misspellings, and keeps a
// candidate when it raises top-1 accuracy (top-3 breaks ties).
// Usage: node tools/eval/tune-weights.js [--zynkey PATH] [--eval DIR] [--rounds N] [--jobs N]
//                                        [--seed N] [--step X]
// Prints the best weights as `--set` arguments for tools/data/build-en-config.js.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const repo = path.resolve(__dirname, '..', '..');
const args = { zynkey: path.join(repo, 'build', 'tools', 'zynkey', 'zynkey'), eval: '/work/shared/eval', rounds: 10, jobs: os.cpus().length, seed: 1, step: 0.2 };
for (let i = 2; i < process.argv.length; i++) {
  const k = process.argv[i].replace(/^--/, '');
  if (!(k in args)) { console.error(`tune-weights.js: unknown argument ${process.argv[i]}`); process.exit(2); }
  args[k] = k === 'zynkey' || k === 'eval' ? process.argv[++i] : Number(process.argv[++i]);
}

// A small deterministic generator, so that a run can be repeated.
let state = args.seed >>> 0;
function random() {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];

// The bundled data the tool reads (`zynkey --version` names its folder): from the build folder,
// <build>/data, which holds the image the build compiles beside links to the source tree's files.
const bundledData = require('child_process').execFileSync(args.zynkey, ['--version'], { encoding: 'utf8' })
  .split('\n').find((l) => l.startsWith('data\t')).split('\t')[1];
const baseConfigPath = path.join(bundledData, 'en', 'config.json');
const baseConfig = JSON.parse(fs.readFileSync(baseConfigPath, 'utf8'));
baseConfig.baseDictionaries = baseConfig.baseDictionaries.map((p) => path.resolve(path.dirname(baseConfigPath), p));
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zynkey-tune-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));
let serial = 0;

function measure(lookup) {
  const dir = path.join(tmp, String(serial++));
  fs.mkdirSync(dir);
  const config = { ...baseConfig, userDictionary: path.join(dir, 'user.zyndic'), predictionWeights: { ...baseConfig.predictionWeights, lookup } };
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify(config));
  return new Promise((resolve, reject) => {
    const child = spawn(args.zynkey, ['eval', 'misspellings', '--config', path.join(dir, 'config.json'), path.join(args.eval, 'misspellings-dev.tsv')],
      { env: { ...process.env, XDG_DATA_HOME: dir } });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.on('close', (code) => {
      if (code !== 0) return reject(new Error(`zynkey failed (${code})`));
      const get = (k) => Number((out.match(new RegExp(`^${k}\\t([0-9.]+)%`, 'm')) || [])[1]);
      resolve({ top1: get('top-1'), top3: get('top-3'), lookup });
    });
  });
}

async function measureAll(list) {
  const results = [];
  let next = 0;
  async function worker() {
    while (next < list.length) {
      const i = next++;
      results[i] = await measure(list[i]);
    }
  }
  await Promise.all(Array.from({ length: Math.min(args.jobs, list.length) }, worker));
  return results;
}

const better = (a, b) => a.top1 > b.top1 || (a.top1 === b.top1 && a.top3 > b.top3);
const tunable = Object.keys(baseConfig.predictionWeights.lookup).filter((k) => k !== 'costIsEqual');

(async () => {
  let best = (await measureAll([baseConfig.predictionWeights.lookup]))[0];
  console.log(`start\ttop-1 ${best.top1}%\ttop-3 ${best.top3}%`);
  for (let round = 1; round <= args.rounds; round++) {
    const candidates = [];
    for (let j = 0; j < args.jobs; j++) {
      const lookup = { ...best.lookup };
      const count = pick([1, 1, 2, 2, 3]);
      for (let m = 0; m < count; m++) {
        const k = pick(tunable);
        lookup[k] = Math.round((lookup[k] + pick([-1, 1]) * args.step * pick([0.5, 1, 1.5])) * 1000) / 1000;
      }
      candidates.push(lookup);
    }
    for (const r of await measureAll(candidates)) if (better(r, best)) best = r;
    console.log(`round ${round}\ttop-1 ${best.top1}%\ttop-3 ${best.top3}%`);
  }
  console.log(Object.entries(best.lookup).map(([k, v]) => `--set ${k}=${v}`).join(' '));
})().catch((e) => { console.error(`tune-weights.js: ${e.message}`); process.exit(1); });
