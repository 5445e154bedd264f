#!/usr/bin/env node
// Measures zynkey and, side by side on the same files, Debian's hunspell (hunspell-en-us) and
// aspell (aspell-en):
//   - misspellings: top-1 / top-3 / top-5 correction accuracy (suggestion and correction compared
//     ignoring case, as zynkey eval misspellings does) and share flagged,
//   - running text and valid words: share of correct words flagged as typos,
//   - next-word top-3 accuracy and keystroke savings (zynkey only).
// Usage: node tools/eval/compare.js [--zynkey PATH] [--config FILE] [--eval DIR] [--heldout DIR]
//                                   [--nextword-sentences N] [--only zynkey|checkers] [--json] [--goals]
//   - touch slips with their two previous words (typos-dev.tsv): top-1 / top-3 of zynkey
//     suggest and spell, and of the checkers (no context), auto-commits and how often wrong,
//   - the typos of a user's first minute (teh, hte, helo, i, im, dont, recieve, thier): first
//     suggestion right,
//   - running text as a host checks it (possessives and hyphenated compounds of words pass) and
//     how often a correct word would be auto-committed to another.
// --goals prints the goal table of the ranking work (those rows, next word on every sentence).
// --heldout DIR adds the running text of the Brown corpus's held-out documents
// (DIR/heldout-running.txt, written by tools/eval/brown-heldout.js).
// Install the two checkers with scripts/install-deps.sh --with-eval-tools.
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const args = { zynkey: null, config: null, eval: '/work/shared/eval', heldout: null, nextwordSentences: 300, only: null, json: false, goals: false };
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === '--zynkey') args.zynkey = process.argv[++i];
  else if (a === '--config') args.config = process.argv[++i];
  else if (a === '--eval') args.eval = process.argv[++i];
  else if (a === '--heldout') args.heldout = process.argv[++i];
  else if (a === '--nextword-sentences') args.nextwordSentences = Number(process.argv[++i]);
  else if (a === '--only') args.only = process.argv[++i];
  else if (a === '--json') args.json = true;
  else if (a === '--goals') { args.goals = true; args.nextwordSentences = 0; }
  else { console.error(`compare.js: unknown argument ${a}`); process.exit(2); }
}
const repo = path.resolve(__dirname, '..', '..');
if (!args.zynkey) args.zynkey = path.join(repo, 'build', 'tools', 'zynkey', 'zynkey');
const file = (name) => path.join(args.eval, name);

function readLines(p) {
  return fs.readFileSync(p, 'utf8').split('\n').map((l) => l.replace(/\r$/, '')).filter((l) => l !== '');
}

// --- zynkey ---------------------------------------------------------------------------------
// zynkey runs with an empty user dictionary of its own, so that what the user has trained does
// not change the figures.
const userData = fs.mkdtempSync(path.join(require('os').tmpdir(), 'zynkey-compare-'));
process.on('exit', () => fs.rmSync(userData, { recursive: true, force: true }));
function zynkeyRaw(...cmd) {
  const extra = args.config ? ['--config', args.config] : [];
  const r = spawnSync(args.zynkey, [cmd[0], ...extra, ...cmd.slice(1)],
    { encoding: 'utf8', maxBuffer: 1 << 28, env: { ...process.env, XDG_DATA_HOME: userData } });
  if (r.status !== 0) throw new Error(`zynkey ${cmd.join(' ')} failed: ${r.stderr}`);
  return r.stdout;
}
function zynkey(...cmd) {
  const extra = args.config ? ['--config', args.config] : [];
  const r = spawnSync(args.zynkey, [...cmd.slice(0, 2), ...extra, ...cmd.slice(2)],
    { encoding: 'utf8', maxBuffer: 1 << 28, env: { ...process.env, XDG_DATA_HOME: userData } });
  if (r.status !== 0) throw new Error(`zynkey ${cmd.join(' ')} failed: ${r.stderr}`);
  const out = {};
  for (const line of r.stdout.split('\n')) {
    const [k, v] = line.split('\t');
    if (v !== undefined) out[k] = v;
  }
  return out;
}

// --- ispell pipe protocol (hunspell -a, aspell -a) -------------------------------------------
// One answer per input line: "*" / "+ root" / "-" correct, "& word n off: s1, s2" or
// "# word off" misspelled; each answer ends with an empty line.
// Answers are cached by checker, checker version and input (the checkers are slow and their
// answers never change for the same input).
const crypto = require('crypto');
const cacheDir = path.join(process.env.XDG_CACHE_HOME || path.join(require('os').homedir(), '.cache'), 'zynkey', 'compare');
function ispell(command, argv, words) {
  const version = spawnSync(command, ['-v'], { encoding: 'utf8' }).stdout || '';
  const key = crypto.createHash('sha256').update(JSON.stringify([command, argv, version, words])).digest('hex').slice(0, 24);
  const cached = path.join(cacheDir, `${command}-${key}.json`);
  if (fs.existsSync(cached)) return JSON.parse(fs.readFileSync(cached, 'utf8'));
  const answers = ispellRun(command, argv, words);
  fs.mkdirSync(cacheDir, { recursive: true });
  fs.writeFileSync(cached, JSON.stringify(answers));
  return answers;
}

function ispellRun(command, argv, words, env = process.env) {
  const input = words.map((w) => `^${w}`).join('\n') + '\n';
  const r = spawnSync(command, argv, { input, encoding: 'utf8', maxBuffer: 1 << 28, env });
  if (r.error || r.status !== 0) throw new Error(`${command} failed: ${r.error || r.stderr}`);
  const lines = r.stdout.split('\n');
  const answers = [];
  let i = 1; // the version banner
  for (const _ of words) {
    const block = [];
    while (i < lines.length && lines[i] !== '') block.push(lines[i++]);
    i++;
    let flagged = false;
    let suggestions = [];
    for (const l of block) {
      if (l.startsWith('&')) {
        flagged = true;
        suggestions = l.slice(l.indexOf(':') + 2).split(', ');
      } else if (l.startsWith('#')) {
        flagged = true;
      }
    }
    answers.push({ flagged, suggestions });
  }
  return answers;
}

const checkers = {
  hunspell: (words) => ispell('hunspell', ['-a', '-d', 'en_US'], words),
  aspell: (words) => ispell('aspell', ['-a', '--lang=en_US', '--encoding=utf-8'], words),
};

// Edits between two words (insertions, deletions, substitutions and swaps of neighbours, each
// letter edited once), by code point and ignoring case.
function editDistance(a, b) {
  a = [...a.toLowerCase()];
  b = [...b.toLowerCase()];
  const d = Array.from({ length: a.length + 1 }, (_, i) => [i, ...Array(b.length).fill(0)]);
  for (let j = 0; j <= b.length; j++) d[0][j] = j;
  for (let i = 1; i <= a.length; i++) {
    for (let j = 1; j <= b.length; j++) {
      d[i][j] = Math.min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
      if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) d[i][j] = Math.min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.length][b.length];
}

// Top-1 among the misspellings three or more edits from their corrections, from ispell answers.
function farTopOne(pairs, answers) {
  let far = 0, right = 0;
  answers.forEach((a, i) => {
    if (editDistance(pairs[i][0], pairs[i][1]) < 3) return;
    far++;
    if ((a.suggestions[0] || '').toLowerCase() === pairs[i][1].toLowerCase()) right++;
  });
  return `${pct(right, far)} of ${far}`;
}

function pct(n, d) {
  return `${(100 * n / d).toFixed(2)}%`;
}

const firstMinute = [['teh', 'the'], ['hte', 'the'], ['helo', 'hello'], ['i', 'I'], ['im', "I'm"],
  ['dont', "don't"], ['recieve', 'receive'], ['thier', 'their']];
const firstMinuteLine = (firsts) => {
  const right = firsts.filter((f, i) => f === firstMinute[i][1]).length;
  return `${right}/8 (${firsts.map((f, i) => `${firstMinute[i][0]}→${f || '∅'}`).join(' ')})`;
};

function checkerTypos(name) {
  const rows = readLines(file('typos-dev.tsv')).map((l) => l.split('\t'));
  const answers = checkers[name](rows.map((r) => r[0]));
  let t1 = 0, t3 = 0;
  answers.forEach((a, i) => {
    const want = rows[i][1].toLowerCase();
    const rank = a.suggestions.findIndex((x) => x.toLowerCase() === want);
    if (rank === 0) t1++;
    if (rank >= 0 && rank < 3) t3++;
  });
  const first = checkers[name](firstMinute.map((p) => p[0])).map((a) => a.suggestions[0] || '');
  return { 'typos top-1': pct(t1, rows.length), 'typos top-3': pct(t3, rows.length), 'first-minute typos right first': firstMinuteLine(first) };
}

function measureChecker(name) {
  const pairs = readLines(file('misspellings-dev.tsv')).map((l) => l.split('\t'));
  const answers = checkers[name](pairs.map((p) => p[0]));
  let t1 = 0, t3 = 0, t5 = 0, flagged = 0;
  answers.forEach((a, i) => {
    if (a.flagged) flagged++;
    const want = pairs[i][1].toLowerCase();
    const rank = a.suggestions.findIndex((x) => x.toLowerCase() === want);
    if (rank === 0) t1++;
    if (rank >= 0 && rank < 3) t3++;
    if (rank >= 0 && rank < 5) t5++;
  });
  const flagShare = (f) => {
    const words = readLines(path.isAbsolute(f) ? f : file(f));
    const a = checkers[name](words);
    return pct(a.filter((x) => x.flagged).length, words.length);
  };
  return {
    'top-1': pct(t1, pairs.length), 'top-3': pct(t3, pairs.length), 'top-5': pct(t5, pairs.length),
    'top-1, 3+ edits away': farTopOne(pairs, answers),
    'misspellings flagged': pct(flagged, pairs.length),
    'running-dev flagged': flagShare('running-dev.txt'), 'valid-words flagged': flagShare('valid-words.txt'),
    ...(args.heldout ? { 'held-out running flagged': flagShare(path.resolve(args.heldout, 'heldout-running.txt')) } : {}),
    ...checkerTypos(name),
  };
}

function measureZynkey() {
  const m = zynkey('eval', 'misspellings', file('misspellings-dev.tsv'));
  const running = zynkey('eval', 'valid', file('running-dev.txt'));
  const valid = zynkey('eval', 'valid', file('valid-words.txt'));
  const row = {
    'top-1': m['top-1'], 'top-3': m['top-3'], 'top-5': m['top-5'], 'misspellings flagged': m.flagged,
    'running-dev flagged': running.flagged, 'valid-words flagged': valid.flagged,
  };
  if (args.heldout) row['held-out running flagged'] = zynkey('eval', 'valid', path.resolve(args.heldout, 'heldout-running.txt')).flagged;
  row['spell ms/word'] = m['ms/word'];
  // The same misspellings through `zynkey spell -a`, for the share three or more edits away.
  const pairs = readLines(file('misspellings-dev.tsv')).map((l) => l.split('\t'));
  const extra = args.config ? ['--config', args.config] : [];
  const answers = ispellRun(args.zynkey, ['spell', ...extra, '-a'], pairs.map((p) => p[0]), { ...process.env, XDG_DATA_HOME: userData });
  row['top-1, 3+ edits away'] = farTopOne(pairs, answers);
  const typos = zynkey('eval', 'typos', file('typos-dev.tsv'));
  const typosSpell = zynkey('eval', 'typos', '--spell', file('typos-dev.tsv'));
  row['typos top-1'] = typos['top-1'];
  row['typos top-3'] = typos['top-3'];
  row['typos top-1 (spell, context)'] = typosSpell['top-1'];
  row['typos accepted as words'] = typosSpell['accepted as words'];
  row['typos auto-committed'] = typos['auto-commit'];
  row['auto-commits wrong'] = typos['auto-commit wrong'];
  row['suggest ms/call'] = typos['ms/call'];
  const firsts = firstMinute.map(([typed]) => (zynkeyRaw('suggest', '--limit', '3', typed).split('\n')[0] || '').split('\t')[0]);
  row['first-minute typos right first'] = firstMinuteLine(firsts);
  const runningText = zynkey('eval', 'valid', '--running', '--autocommit', file('running-dev.txt'));
  row['running-dev flagged (running text)'] = runningText.flagged;
  row['running-dev auto-committed to another word'] = runningText['auto-commit replaced'];
  if (args.nextwordSentences !== 0 || args.goals) {
    const n = zynkey('eval', 'nextword', '--max-sentences', String(args.nextwordSentences), file('nextword-dev.txt'));
    row['next-word top-3'] = n['next-word top-3'];
    row['keystroke savings'] = n['keystroke savings'];
    row['next-word ms/call'] = n['ms/call'];
  }
  return row;
}

const results = args.only === 'checkers' ? {} : { zynkey: measureZynkey() };
if (args.only !== 'zynkey') {
  for (const name of Object.keys(checkers)) results[name] = measureChecker(name);
}
if (args.json) {
  console.log(JSON.stringify(results, null, 2));
} else {
  const columns = Object.keys(results);
  const goals = {
    'typos top-1': '≥ 80%', 'typos top-3': '≥ 92%', 'first-minute typos right first': '8/8',
    'top-1': '≥ 89.57%', 'running-dev flagged (running text)': '≤ 0.9%', 'next-word top-3': '≥ 30%',
    'keystroke savings': '≥ 48%', 'top-1, 3+ edits away': '≥ aspell',
  };
  let rows = [...new Set(columns.flatMap((c) => Object.keys(results[c])))];
  if (args.goals) rows = [...Object.keys(goals), ...rows.filter((r) => !(r in goals))];
  console.log(['measure', ...(args.goals ? ['goal'] : []), ...columns].join('\t'));
  for (const r of rows) {
    console.log([r, ...(args.goals ? [goals[r] || ''] : []), ...columns.map((c) => results[c][r] || '-')].join('\t'));
  }
}
