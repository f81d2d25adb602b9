import { render, renderHook, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { Button } from './button';
import { Slider } from './slider';
import { Sidebar, SidebarMenuButton, SidebarProvider, useSidebar } from './sidebar';

function State() {
  const { state } = useSidebar();
  return <span data-testid="state">{state}</span>;
}

function clearCookie() {
  document.cookie = 'sidebar_state=; path=/; max-age=0';
}

describe('sidebar kit', () => {
  beforeEach(clearCookie);

  it('refuses to be used outside its provider', () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useSidebar())).toThrow('useSidebar must be used within a SidebarProvider.');
    quiet.mockRestore();
  });

  it('toggles on Ctrl+B and Cmd+B only, and records the state in its cookie', async () => {
    const user = userEvent.setup();
    render(
      <SidebarProvider>
        <State />
      </SidebarProvider>,
    );
    const state = screen.getByTestId('state');
    expect(state).toHaveTextContent('expanded');
    await user.keyboard('{Control>}b{/Control}');
    expect(state).toHaveTextContent('collapsed');
    expect(document.cookie).toContain('sidebar_state=false');
    await user.keyboard('{Meta>}b{/Meta}');
    expect(state).toHaveTextContent('expanded');
    await user.keyboard('{Control>}{Shift>}B{/Shift}{/Control}');
    await user.keyboard('b');
    expect(state).toHaveTextContent('expanded');
  });

  it('stays where its owner holds it and asks the owner to change', async () => {
    const user = userEvent.setup();
    const onOpenChange = vi.fn();
    render(
      <SidebarProvider open onOpenChange={onOpenChange}>
        <State />
      </SidebarProvider>,
    );
    await user.keyboard('{Control>}b{/Control}');
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(screen.getByTestId('state')).toHaveTextContent('expanded');
    expect(document.cookie).toContain('sidebar_state=false');
  });

  it('follows a controlled open state', async () => {
    const user = userEvent.setup();
    function Owner() {
      const [open, setOpen] = useState(false);
      return (
        <SidebarProvider open={open} onOpenChange={setOpen}>
          <State />
        </SidebarProvider>
      );
    }
    render(<Owner />);
    expect(screen.getByTestId('state')).toHaveTextContent('collapsed');
    await user.keyboard('{Control>}b{/Control}');
    expect(screen.getByTestId('state')).toHaveTextContent('expanded');
  });

  it('marks the layout for styling by state', () => {
    const { container } = render(
      <SidebarProvider defaultOpen={false}>
        <Sidebar collapsible="icon">content</Sidebar>
      </SidebarProvider>,
    );
    const sidebar = container.querySelector('[data-slot="sidebar"]')!;
    expect(sidebar).toHaveAttribute('data-state', 'collapsed');
    expect(sidebar).toHaveAttribute('data-collapsible', 'icon');
  });

  it.each([
    ['expanded', true, false],
    ['collapsed', false, true],
  ])('shows a menu button tooltip only while collapsed: %s', async (_name, open, shown) => {
    const user = userEvent.setup();
    render(
      <SidebarProvider defaultOpen={open}>
        <SidebarMenuButton tooltip="Open a file">Open</SidebarMenuButton>
      </SidebarProvider>,
    );
    await user.hover(screen.getByRole('button', { name: 'Open' }));
    if (shown) expect(await screen.findByRole('tooltip')).toHaveTextContent('Open a file');
    else expect(screen.queryByRole('tooltip')).toBeNull();
  });
});

describe('Slider', () => {
  it.each([
    ['a value list of one', { value: [50] }, 1],
    ['a default list of three', { defaultValue: [10, 20, 30] }, 3],
    ['no list at all', {}, 2],
  ])('has one thumb per value: %s', (_name, props, thumbs) => {
    render(<Slider {...props} />);
    expect(screen.getAllByRole('slider')).toHaveLength(thumbs);
  });

  it('puts the two thumbs of a bare slider at its ends', () => {
    render(<Slider />);
    expect(screen.getAllByRole('slider').map((t) => t.getAttribute('aria-valuenow'))).toEqual(['0', '100']);
  });
});

describe('Button', () => {
  it('lets a caller class replace the kit class of the same kind', () => {
    render(
      <Button size="lg" className="h-12 px-2">
        Go
      </Button>,
    );
    const button = screen.getByRole('button', { name: 'Go' });
    expect(button.className.split(' ')).toEqual(expect.arrayContaining(['h-12', 'px-2']));
    expect(button.className).not.toMatch(/\bh-10\b|\bpx-6\b/);
    expect(button).toHaveAttribute('data-variant', 'default');
    expect(button).toHaveAttribute('data-size', 'lg');
  });

  it('lends its look to its child', () => {
    render(
      <Button asChild variant="link">
        <a href="#x">Read</a>
      </Button>,
    );
    const link = screen.getByRole('link', { name: 'Read' });
    expect(link).toHaveAttribute('data-slot', 'button');
    expect(link.className).toContain('underline-offset-4');
  });
});
