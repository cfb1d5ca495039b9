// The peer of GraphBench: steps d3-force on the same synthetic graph and
// prints one line, "<median ms per tick><TAB><ticks timed><TAB><nodes><TAB><links>".
//
// Usage: node bench/d3force_peer.mjs <graph.json> [ticks]
// The graph file holds {"positions": [[x, y], ...], "edges": [[a, b], ...]}.
// The forces mirror ours: many-body with theta 0.5, links of rest length 70
// and strength 0.06, x and y centring of strength 0.008. One tick warms up;
// then each of `ticks` ticks (31 by default) is timed on its own.
import { readFileSync } from 'node:fs';
import { forceLink, forceManyBody, forceSimulation, forceX, forceY } from 'd3-force';

const file = process.argv[2];
if (!file) {
    console.error('usage: node d3force_peer.mjs <graph.json> [ticks]');
    process.exit(2);
}
const ticks = Math.max(1, Number(process.argv[3] ?? 31));
const graph = JSON.parse(readFileSync(file, 'utf8'));
const nodes = graph.positions.map(([x, y], index) => ({ index, x, y }));
const links = graph.edges.map(([source, target]) => ({ source, target }));

const simulation = forceSimulation(nodes)
    .force('charge', forceManyBody().theta(0.5))
    .force('link', forceLink(links).distance(70).strength(0.06))
    .force('x', forceX(0).strength(0.008))
    .force('y', forceY(0).strength(0.008))
    .stop();

simulation.tick(); // warm up
const samples = [];
for (let i = 0; i < ticks; ++i) {
    const start = process.hrtime.bigint();
    simulation.tick();
    samples.push(Number(process.hrtime.bigint() - start) / 1e6);
}
samples.sort((a, b) => a - b);
console.log(`${samples[Math.floor(samples.length / 2)].toFixed(4)}\t${ticks}\t${nodes.length}\t${links.length}`);
