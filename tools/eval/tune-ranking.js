#!/usr/bin/env node
// The random local search that fitted the ranking parameters of data/en/config.json on the
// development touch slips (typos-dev.tsv, through `zynkey eval typos` with the two previous
// words): top-1 accuracy is the objective, top-3 breaks ties. Each round tries `--round`
// candidates that move one to three parameters by a step of 0.25 to 1 (log units), keeping the
// best improvement; prints the --set arguments for tools/data/build-en-config.js.
// Usage: node tools/eval/tune-ranking.js [--zynkey PATH] [--eval DIR] [--rounds N] [--round N]
//                                        [--jobs N] [--params a,b,...] [--set KEY=VALUE ...]
//                                        [--objective typos|typos+misspellings|nextword]
// --objective typos+misspellings maximises the sum of both top-1 figures (the misspellings go
// through spell without context); --objective nextword maximises keystroke savings on the first 200 sentences of
// nextword-dev.txt instead (for the completion parameters).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const repo = path.resolve(__dirname, '..', '..');
const args = {
  zynkey: path.join(repo, 'build', 'tools', 'zynkey', 'zynkey'), eval: '/work/shared/eval',
  rounds: 8, round: 12, jobs: 4, objective: 'typos', set: [],
  params: 'substituteNeighbour,substituteOther,substituteVowel,caseLowered,caseRaised,insertDoubled,insertNeighbour,insertOther,deleteLetter,deleteDoubled,deleteApostrophe,transpose,backoff,lmWeight,typedWordBonus',
};
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  const v = () => process.argv[++i];
  if (a === '--zynkey') args.zynkey = v();
  else if (a === '--eval') args.eval = v();
  else if (a === '--rounds') args.rounds = Number(v());
  else if (a === '--round') args.round = Number(v());
  else if (a === '--jobs') args.jobs = Number(v());
  else if (a === '--params') args.params = v();
  else if (a === '--objective') args.objective = v();
  else if (a === '--set') args.set.push(v());
  else { console.error(`tune-ranking.js: unknown argument ${a}`); process.exit(2); }
}
const names = args.params.split(',');
// The bundled data the tool reads (`zynkey --version` names its folder).
const bundledData = require('child_process').execFileSync(args.zynkey, ['--version'], { encoding: 'utf8' })
  .split('\n').find((l) => l.startsWith('data\t')).split('\t')[1];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zynkey-tune-ranking-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
let counter = 0;

function run(cmd, argv, env) {
  return new Promise((resolve, reject) => {
    const p = spawn(cmd, argv, { env: { ...process.env, ...env } });
    let out = '';
    let err = '';
    p.stdout.on('data', (d) => { out += d; });
    p.stderr.on('data', (d) => { err += d; });
    p.on('close', (code) => (code === 0 ? resolve(out) : reject(new Error(`${cmd} failed: ${err}`))));
  });
}

// The configuration of `point` (the bundled one with the point's parameters set), measured.
async function measure(point) {
  const dir = path.join(work, String(counter++));
  fs.mkdirSync(dir);
  const sets = [...args.set, ...Object.entries(point).map(([k, v]) => `${k}=${v}`)].flatMap((s) => ['--set', s]);
  const config = path.join(dir, 'config.json');
  await run('node', [path.join(repo, 'tools', 'data', 'build-en-config.js'), '--out', config, ...sets]);
  // Base dictionaries resolve against the configuration's folder: link the ones it lists from the
  // bundled data the tool reads (its build folder's data/, with the image the build compiles).
  for (const name of JSON.parse(fs.readFileSync(config, 'utf8')).baseDictionaries) {
    fs.symlinkSync(fs.realpathSync(path.join(bundledData, 'en', name)), path.join(dir, name));
  }
  const field = (out, k) => Number((out.split('\n').find((l) => l.startsWith(`${k}\t`)) || '\t0').split('\t')[1].replace('%', ''));
  const zynkey = (...a) => run(args.zynkey, [a[0], a[1], '--config', config, ...a.slice(2)], { XDG_DATA_HOME: dir });
  if (args.objective === 'nextword') {
    const out = await zynkey('eval', 'nextword', '--max-sentences', '200', path.join(args.eval, 'nextword-dev.txt'));
    return [field(out, 'keystroke savings'), field(out, 'next-word top-3')];
  }
  const typos = await zynkey('eval', 'typos', path.join(args.eval, 'typos-dev.tsv'));
  if (args.objective === 'typos') return [field(typos, 'top-1'), field(typos, 'top-3')];
  // typos+misspellings: both top-1 figures summed, the touch slips' top-3 breaking ties.
  const misspellings = await zynkey('eval', 'misspellings', path.join(args.eval, 'misspellings-dev.tsv'));
  return [field(typos, 'top-1') + field(misspellings, 'top-1'), field(typos, 'top-3')];
}

const better = (a, b) => a[0] > b[0] || (a[0] === b[0] && a[1] > b[1]);

async function pool(tasks) {
  const results = new Array(tasks.length);
  let next = 0;
  await Promise.all(Array.from({ length: args.jobs }, async () => {
    while (next < tasks.length) {
      const i = next++;
      results[i] = await tasks[i]();
    }
  }));
  return results;
}

function initialPoint() {
  // The values build-en-config.js holds now.
  const text = fs.readFileSync(path.join(repo, 'tools', 'data', 'build-en-config.js'), 'utf8');
  const block = text.slice(text.indexOf('const ranking = {'));
  const point = {};
  for (const n of names) {
    const m = block.match(new RegExp(`\\b${n}: (-?[0-9.]+)`));
    if (!m) throw new Error(`no ${n} in build-en-config.js`);
    point[n] = Number(m[1]);
  }
  return point;
}

// A deterministic generator, so that a run can be repeated.
let seed = 12345;
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

async function main() {
  let best = initialPoint();
  let bestScore = await measure(best);
  console.log(`start ${JSON.stringify(bestScore)} ${JSON.stringify(best)}`);
  for (let r = 0; r < args.rounds; r++) {
    const candidates = [];
    for (let c = 0; c < args.round; c++) {
      const point = { ...best };
      const moves = 1 + Math.floor(random() * 3);
      for (let k = 0; k < moves; k++) {
        const n = names[Math.floor(random() * names.length)];
        const step = [0.25, 0.5, 1][Math.floor(random() * 3)] * (random() < 0.5 ? -1 : 1);
        point[n] = Math.round((point[n] + step) * 100) / 100;
      }
      candidates.push(point);
    }
    const scores = await pool(candidates.map((p) => () => measure(p)));
    let improved = false;
    scores.forEach((s, i) => {
      if (better(s, bestScore)) {
        bestScore = s;
        best = candidates[i];
        improved = true;
      }
    });
    console.log(`round ${r + 1} ${improved ? 'improved' : 'kept'} ${JSON.stringify(bestScore)} ${JSON.stringify(best)}`);
  }
  console.log(Object.entries(best).map(([k, v]) => `--set ${k}=${v}`).join(' '));
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
