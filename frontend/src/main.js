// A placeholder page until the real front end lands: it shows that the page is served from the
// embedded assets and that the native bridge answers.
const bridge = window.__KESTRIMONDAL__;
const root = document.getElementById('root');

const heading = document.createElement('h1');
heading.textContent = 'Kestrimondal';
const status = document.createElement('p');
status.id = 'bridge-status';
status.textContent = bridge ? 'Connecting…' : 'No native bridge';
const route = document.createElement('p');
route.id = 'route';
route.textContent = window.location.pathname;
root.append(heading, status, route);

if (bridge) {
  bridge
    .invoke('list_files')
    .then((files) => {
      status.textContent = `Ready on ${bridge.platform}: ${Array.isArray(files) ? files.length : 0} open tracks`;
    })
    .catch((error) => {
      status.textContent = `Bridge answered: ${typeof error === 'string' ? error : JSON.stringify(error)}`;
    });
}
